// Compiled with AVX2 on x86-64 (see CMakeLists.txt); used only where the
// processor has it.
#if defined(__AVX2__)
#include "FingerprintHashBody.h"

namespace library::fingerprinthash {

const Functions* const kAvx2 = &kFunctions;

} // namespace library::fingerprinthash
#else
#include "FingerprintHash.h"

namespace library::fingerprinthash {

const Functions* const kAvx2 = nullptr;

} // namespace library::fingerprinthash
#endif
