// The report reader's open path: the header, the font table and every page of any file,
// read or refused with the damaged-file message.

#include "qsFuzzSupport.h"
#include "unQsVpxLoader.h"

#include <limits>

QS_FUZZ_START(true)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TQsPreparedReport report;
    TQsVpxLoader loader;
    QString error;
    const QByteArray bytes = QsFuzz::Bytes(Data, Size);
    const bool read = loader.OpenData(bytes, report, error, QStringLiteral("input.vpx"))
                      && loader.ReadPages(std::numeric_limits<int>::max(), error);
    if (!read)
        QsFuzz::Check(error.startsWith(VpxDamagedMessage(QStringLiteral("input.vpx"))) && report.PageCount() == 0,
                      "a refused report says it is damaged and stays empty");
    return 0;
}
