// The bit-sliced deciphering on 256 blocks at once, compiled for the wider vector
// instructions; the cipher calls it only where the processor has them.

#include "unCipherSliced.h"

void SlicedDecipher256(const quint64 *Keys, const quint8 *Source, quint8 *Dest)
{
    using TPlane = quint64 __attribute__((vector_size(32)));
    SlicedDes<TPlane, 4>(Keys, Source, Dest);
}
