#pragma once
// The command-line suggestion of lesion markers: varnel-home --suggest-markers BASELINE FOLLOWUP
// joins the two photographs as the lesion page does, suggests A, B and C
// (workflow/MarkerSuggestion.h) and prints the twelve marker keys of the run record, one
// "KEY=VALUE" line each (A0x, A0y, A1x, A1y, B0x, ..., C1y; combined-picture points). It opens no
// window. A photograph may also be a sample name such as "Image 2 L".

namespace varnel {

// True when the command line asks for a suggestion (it has "--suggest-markers").
bool IsSuggestMarkersCommand(int argc, char** argv);
// The whole command: returns 0 with the keys printed, 1 when no trustworthy suggestion exists
// (the reason on standard error), 2 for wrong arguments or a photograph that cannot be read.
int SuggestMarkersMain(int argc, char** argv);

} // namespace varnel
