/*
 * Keeps a prepared report's pages and font table, and hands paging, saving and loading to the page
 * store and the vpx helpers. Pages are asked for through Touch, which lets the store bring one
 * back and move others out, so even const calls change what is in memory. Items name their font by
 * its position in FFonts, and FFontIndex finds that position from a font's key. Loading either
 * fills the page vector and the table directly or goes through a loader, and FromXml then has to
 * rebuild the key index and run the window itself.
 */
#include "unQsPreparedReport.h"

#include "unQsPageStore.h"
#include "unQsVpxFormat.h"
#include "unQsVpxLoader.h"
#include "unQsVpxPayloadReader.h"
#include "unQsVpxWriter.h"

#include <limits>

namespace {

// The separator keeps the parts from running together: without it, name "A1" at size 2 and name
// "A" at size 12 would both begin "A12" and share a table entry.
QString FontKey(const TQsFontSpec &F)
{
    return F.Name + QLatin1Char('\x1f') + QString::number(F.Size) + QLatin1Char('\x1f') + QString::number(F.Style);
}

} // namespace

TQsPreparedReport::TQsPreparedReport() : FStore(std::make_unique<TQsPageStore>()) {}
// Defined here, where TQsPageStore is a complete type; the unique_ptr in the header could not
// delete it from the forward declaration alone.
TQsPreparedReport::~TQsPreparedReport() = default;
TQsPreparedReport::TQsPreparedReport(TQsPreparedReport &&) noexcept = default;
TQsPreparedReport &TQsPreparedReport::operator=(TQsPreparedReport &&) noexcept = default;

TQsPreparedReport::TQsPreparedReport(const TQsPreparedReport &Other) : TQsPreparedReport()
{
    *this = Other;
}

TQsPreparedReport &TQsPreparedReport::operator=(const TQsPreparedReport &Other)
{
    // Clear below would otherwise empty the very report being copied.
    if (this == &Other)
        return *this;
    Clear();
    FFonts = Other.FFonts;
    FFontIndex = Other.FFontIndex;
    FPages.reserve(size_t(Other.PageCount()));
    for (int i = 0; i < Other.PageCount(); ++i) {
        // Other is const, so this is the reading overload: it moves Other's window too, but marks
        // none of its pages as changed.
        FPages.push_back(Other.Page(i));
        // Run after each page, not once at the end, so a long copy can pass its earlier pages to
        // its own store as it goes.
        Touch(i);
    }
    return *this;
}

void TQsPreparedReport::Clear()
{
    FPages.clear();
    // A new store also drops the old one's error, lost state and counts.
    FStore = std::make_unique<TQsPageStore>();
    FFonts.clear();
    FFontIndex.clear();
}

void TQsPreparedReport::Touch(int Index) const
{
    // A moved-from report has no store, so one is made on the next use; the null checks in the
    // queries below cover the same state.
    if (!FStore)
        FStore = std::make_unique<TQsPageStore>();
    FStore->Touch(FPages, Index);
}

const TQsPreparedPage &TQsPreparedReport::Page(int Index) const
{
    Touch(Index);
    return FPages[size_t(Index)];
}

TQsPreparedPage &TQsPreparedReport::Page(int Index)
{
    Touch(Index);
    // A non-const reference can be written through unseen, so the page counts as changed even if
    // the caller only reads it.
    FStore->Changed(Index);
    return FPages[size_t(Index)];
}

int TQsPreparedReport::ResidentPageCount() const
{
    return FStore ? FStore->ResidentCount(FPages.size()) : PageCount();
}

qint64 TQsPreparedReport::ResidentBytes() const
{
    return FStore ? FStore->HeldBytes() : 0;
}

qint64 TQsPreparedReport::RestoredPageCount() const
{
    return FStore ? FStore->Restored() : 0;
}

QString TQsPreparedReport::StoreError() const
{
    return FStore ? FStore->Error() : QString();
}

bool TQsPreparedReport::PagesLost() const
{
    return FStore && FStore->Lost();
}

void TQsPreparedReport::ReplaceMark(QChar Mark, const QString &Text, const std::vector<int> &Pages)
{
    if (PageCount() == 0)
        return;
    // Makes sure a store exists before it is used; the early return above keeps the index from
    // being -1.
    Touch(PageCount() - 1);
    FStore->ReplaceMark(FPages, Mark, Text, Pages);
}

TQsPreparedPage &TQsPreparedReport::AddPage(double Width, double Height, const QString &Paper, quint8 Orientation)
{
    TQsPreparedPage &added = FPages.emplace_back();
    added.Width = Width;
    added.Height = Height;
    added.Paper = Paper;
    added.Orientation = Orientation;
    const int index = PageCount() - 1;
    Touch(index);
    return FPages[size_t(index)];
}

// Fonts are only appended, so indexes already held by items stay right: a new font in a table of
// three gets index 3.
int TQsPreparedReport::FontIndex(const TQsFontSpec &Font)
{
    const QString key = FontKey(Font);
    auto it = FFontIndex.constFind(key);
    if (it != FFontIndex.constEnd())
        return *it;
    FFonts.append(Font);
    FFontIndex.insert(key, int(FFonts.size()) - 1);
    return int(FFonts.size()) - 1;
}

QString TQsPreparedReport::PageText(int Index) const
{
    QString text;
    if (Index < 0 || Index >= PageCount())
        return text;
    for (const TQsDisplayItem &it : Page(Index).Items)
        if (it.Kind == TQsItemKind::Text) {
            text += it.Text;
            text += QLatin1Char('\n');
        }
    return text;
}

bool TQsPreparedReport::WithinFileBounds(QString &Why) const
{
    if (PageCount() > QsVpxMaxPages) {
        Why = QStringLiteral("超过 %1 页").arg(QsVpxMaxPages);
        return false;
    }
    if (FFonts.size() > QsVpxMaxFonts) {
        Why = QStringLiteral("超过 %1 种字体").arg(QsVpxMaxFonts);
        return false;
    }
    // A name is bounded as a text is: the readers take an element of the longest text.
    for (const TQsFontSpec &font : FFonts)
        if (font.Name.size() > QsVpxMaxTextLength) {
            Why = QStringLiteral("字体名称过长");
            return false;
        }
    for (int i = 0; i < PageCount(); ++i) {
        const TQsPreparedPage &page = FPages[size_t(i)];
        if (page.Paper.size() > QsVpxMaxTextLength) {
            Why = QStringLiteral("第 %1 页的纸张名称过长").arg(i + 1);
            return false;
        }
        if (int(page.Items.size()) > QsVpxMaxItemsPerPage) {
            Why = QStringLiteral("第 %1 页的内容超过 %2 项").arg(i + 1).arg(QsVpxMaxItemsPerPage);
            return false;
        }
        // 64-bit sums, as many items that each pass their own limit can still exceed the page's
        // total. Totals equal to a limit pass.
        qint64 text = 0;
        qint64 images = 0;
        for (const TQsDisplayItem &it : page.Items) {
            if ((it.Kind == TQsItemKind::Text && it.Text.size() > QsVpxMaxTextLength)
                || (it.Kind == TQsItemKind::Image && it.Data.size() > QsVpxMaxImageBytes)) {
                Why = QStringLiteral("第 %1 页有过长的文字或过大的图片").arg(i + 1);
                return false;
            }
            if (it.Kind == TQsItemKind::Image)
                images += it.Data.size();
            else if (it.Kind == TQsItemKind::Text)
                text += it.Text.size();
        }
        if (text > QsVpxMaxPageText || images > QsVpxMaxPageImageBytes) {
            Why = QStringLiteral("第 %1 页的文字或图片过多").arg(i + 1);
            return false;
        }
    }
    return true;
}

QByteArray TQsPreparedReport::ToXml() const
{
    return VpxReportXml(*this);
}

QByteArray TQsPreparedReport::SaveToData() const
{
    QString error;
    return VpxReportFile(*this, error, false);
}

bool TQsPreparedReport::SaveToFile(const QString &FileName, QString &Error, bool OverwriteReadOnly) const
{
    return VpxSaveReport(*this, FileName, Error, OverwriteReadOnly);
}


bool TQsPreparedReport::LoadFromData(const QByteArray &Data, QString &Error)
{
    TQsVpxLoader loader;
    QString message;
    if (!loader.OpenData(Data, *this, message) || !loader.ReadPages(std::numeric_limits<int>::max(), message)) {
        // The loader's detail wins over the general message when it has one.
        Error = loader.Detail().isEmpty() ? message : loader.Detail();
        return false;
    }
    return true;
}

bool TQsPreparedReport::FromXml(const QByteArray &Xml, QString &Error)
{
    Clear();
    TQsVpxPayloadReader reader(Xml);
    int pages = 0;
    bool done = false;
    // The head comes first because the number of fonts it yields is passed on to the reading of
    // the pages.
    if (!reader.ReadHead(FFonts) || !reader.ReadPages(FPages, std::numeric_limits<int>::max(), int(FFonts.size()), pages, done)) {
        Clear();
        Error = reader.Detail();
        return false;
    }
    // The reader filled FFonts without going through FontIndex; without these keys, a later
    // FontIndex call would append a font the table already has.
    for (int i = 0; i < FFonts.size(); ++i)
        FFontIndex.insert(FontKey(FFonts[i]), i);
    if (PageCount() > 0)
        Touch(PageCount() - 1); // beyond the window, the pages read go to the store
    // The message is copied out first, since Clear replaces the store that reports it.
    if (const QString store = StoreError(); !store.isEmpty()) {
        Clear();
        Error = store;
        return false;
    }
    return true;
}

bool TQsPreparedReport::LoadFromFile(const QString &FileName, QString &Error)
{
    TQsVpxLoader loader;
    return loader.Open(FileName, *this, Error) && loader.ReadPages(std::numeric_limits<int>::max(), Error);
}
