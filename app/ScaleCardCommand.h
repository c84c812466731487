#pragma once
// The scale card from the command line, without any window:
//   varnel-home --scale-card FILE.pdf        writes the one-page card to print (exit 0, 2 on
//                                            wrong arguments, 3 when it cannot be written)
//   varnel-home --measure-scale PHOTO [--marker-side MM]
//                                            finds the card in a photograph; prints one line:
//                                            the pixels per millimetre, then the marker's four
//                                            corners x y in pixels (top-left first, clockwise).
//                                            Exit 0; 1 when no card was found or the card is
//                                            too oblique to trust (said on stderr); 2 on wrong
//                                            arguments or an unreadable photograph.
// The marker side is the one the person confirmed in the program, else 30 mm.

namespace varnel {

bool IsScaleCardCommand(int argc, char** argv);
int ScaleCardMain(int argc, char** argv);

} // namespace varnel
