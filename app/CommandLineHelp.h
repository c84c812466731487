#pragma once
// varnel-home --help and --version: the command-line options (the same as the manual page
// varnel-home(1)) and the version record, printed on standard output without any window.

namespace varnel {

// True when the command line asks for the help text or the version ("--help", "-h",
// "--version", "-v"), and for nothing the other command-line modes take first.
bool IsHelpOrVersionCommand(int argc, char** argv);
// Prints the help text or the version; returns the exit status 0.
int HelpOrVersionMain(int argc, char** argv);

} // namespace varnel
