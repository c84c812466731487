#pragma once
// The fuzz targets: each takes one input (bytes a hostile or careless source could hand the
// program) through the same code the program runs on such input, and checks what must hold
// whatever the input. They serve two drivers:
//   - libFuzzer (entry/LibFuzzerEntry.cpp, built with clang by scripts/fuzz), which mutates
//     inputs for as long as it is given, under the address and undefined-behaviour sanitizers;
//   - the test program test_fuzz (CorpusReplayTest.cpp, built by the normal build), which runs
//     every file of tests/fuzz/corpus/<target>/ once through its target, so the inputs that
//     once found a fault stay fixed.
// A broken check calls the failure handler: by default it prints the check and aborts (how
// libFuzzer learns of a finding); the test program turns it into a test failure.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <QString>

namespace varnel::fuzz {

// A run record (record.ini) replayed beside three small photographs "l.png", "r.png" and
// "s.jpg", with every check of the replay: a record is refused with a message or gives crops
// of the region's size (at least 50 pixels a side), a skin spot of positive radius inside them,
// a region inside the pictures, a corrected skin tone, a transformation that neither mirrors nor
// scales beyond 0.5 to 2, and lesion points written as whole numbers.
int RunRecord(const std::uint8_t* data, std::size_t size);
// A photograph file decoded with the program's checks (size limit, complete JPEG scans, the
// orientation tag), then turned.
int Photograph(const std::uint8_t* data, std::size_t size);
// An INI file (run record, window state) read from bytes and from a file; the text written
// back reads as the same document.
int IniReader(const std::uint8_t* data, std::size_t size);
// A crontab table searched and cleaned of reminder jobs; a job built from the input written
// and read back unchanged.
int CrontabTable(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name; // the folder under tests/fuzz/corpus and the suffix of fuzz_<name>
    int (*run)(const std::uint8_t*, std::size_t);
};
inline constexpr Target Targets[] = {
    {"run_record", RunRecord},
    {"photograph", Photograph},
    {"ini", IniReader},
    {"crontab", CrontabTable},
};

// What the targets need once per process: a Qt application object when there is none, Qt's
// own warnings silenced (damaged pictures make the decoders talk), caches warmed up so that
// libFuzzer's leak check does not take them for leaks.
void Setup();

// A private scratch folder template for QTemporaryDir: in memory (/dev/shm) where there is
// one, since the targets write a file or more per input.
QString ScratchFolderTemplate();

// Parts of Setup() that belong to the targets.
void WarmUpPhotographs();
void WarmUpRunRecord();

using FailureHandler = std::function<void(const std::string& what)>;
// Replaces the handler of broken checks; an empty one restores print-and-abort.
void SetFailureHandler(FailureHandler handler);
// Reports `what` when `condition` is false.
void Check(bool condition, const char* what);

} // namespace varnel::fuzz
