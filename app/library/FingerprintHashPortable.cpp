/*
 * Hands out this source file's own private build of the hash functions.
 */
#include "FingerprintHashBody.h"

namespace library::fingerprinthash {

const Functions& portable()
{
    return kFunctions;
}

} // namespace library::fingerprinthash
