// The bit-sliced deciphering on 256 blocks at once, compiled for the wider vector
// instructions; the cipher calls it only where the processor has them. Nothing else may be
// defined here with external linkage (an inline function of another header that this file
// used, for one): the linker could take this copy, made with the wider instructions, for
// the one the rest of the program calls.

#include "unCipherSliced.h"

void SlicedDecipher256(const quint64 *Keys, const quint8 *Source, quint8 *Dest)
{
    using TPlane = quint64 __attribute__((vector_size(32)));
    SlicedDes<TPlane, 4>(Keys, Source, Dest);
}
