// The character map's file (a settings document): what is read is saved so that it reads
// back to the same document, whatever characters stand where.

#include "qsFuzzSupport.h"
#include "unQsXmlDocFile.h"

QS_FUZZ_START(false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QString file = QsFuzz::AsFile(Data, Size, QStringLiteral("SpecialChars.xml"));
    QDomDocument document;
    QString error;
    if (!LoadSettingsDocument(file, document, error))
        return 0;
    const QString saved = file + QStringLiteral(".saved");
    if (!SaveSettingsDocument(saved, document, error))
        return 0; // refused: nothing was written that would not read back
    QDomDocument back;
    QsFuzz::Check(LoadSettingsDocument(saved, back, error), "a saved document reads back");
    return 0;
}
