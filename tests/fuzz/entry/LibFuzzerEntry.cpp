// libFuzzer's entry for one target, chosen at compile time: VARNEL_FUZZ_TARGET names one of the
// functions of FuzzTargets.h (tests/fuzz/CMakeLists.txt builds one program per target).
#include "../FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    varnel::fuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return varnel::fuzz::VARNEL_FUZZ_TARGET(data, size);
}
