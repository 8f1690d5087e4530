#include "unQsPdfFonts.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QHash>
#include <QString>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_MULTIPLE_MASTERS_H

#include <fontconfig/fontconfig.h>

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

namespace {

// The tables a TrueType face goes in with: its outlines and their metrics. Layout, the
// character map, hinting and bitmaps stay out: the PDF places the glyphs itself and finds
// their characters in the texts drawn.
constexpr std::array<const char *, 6> TrueTypeTables{"head", "hhea", "hmtx", "maxp", "glyf", "loca"};
// The tables the subsetter plans from: those it makes, and those that vary a variable face's
// outlines and advances.
constexpr std::array<const char *, 11> PlanTables{"head", "hhea", "hmtx", "maxp", "glyf", "loca",
                                                  "CFF ", "fvar", "avar", "gvar", "HVAR"};

hb_tag_t Tag(const char *T)
{
    return hb_tag_from_string(T, 4);
}

// A face of its tables, as HarfBuzz and FreeType read a font's file.
hb_blob_t *FaceBlob(const std::vector<std::pair<const char *, QByteArray>> &Tables)
{
    hb_face_t *builder = hb_face_builder_create();
    for (const auto &[tag, data] : Tables) {
        auto *kept = new QByteArray(data);
        hb_blob_t *table = hb_blob_create(kept->constData(), unsigned(kept->size()), HB_MEMORY_MODE_READONLY, kept,
                                          [](void *P) { delete static_cast<QByteArray *>(P); });
        hb_face_builder_add_table(builder, Tag(tag), table);
        hb_blob_destroy(table);
    }
    hb_blob_t *blob = hb_face_reference_blob(builder);
    hb_face_destroy(builder);
    return blob;
}

QByteArray BlobBytes(hb_blob_t *Blob)
{
    unsigned size = 0;
    const char *data = hb_blob_get_data(Blob, &size);
    return QByteArray(data, qsizetype(size));
}

// The face of a font's file (mmapped, its pages read as they are needed) that Raw's font
// engine has open: the file fontconfig lists for Raw's family whose face has the very tables
// the engine gives. Null when there is none (a face of bytes in memory, or changed).
hb_face_t *FileFaceOf(const QRawFont &Raw)
{
    const char *const probes[] = {"head", "hhea", "OS/2", "name"};
    QByteArray wanted[std::size(probes)];
    for (size_t i = 0; i < std::size(probes); ++i)
        wanted[i] = Raw.fontTable(probes[i]);
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(Raw.familyName().toUtf8().constData()));
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
    hb_face_t *found = nullptr;
    for (int i = 0; fonts && !found && i < fonts->nfont; ++i) {
        FcChar8 *file = nullptr;
        int index = 0;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch
            || FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index) != FcResultMatch)
            continue;
        hb_blob_t *blob = hb_blob_create_from_file_or_fail(reinterpret_cast<const char *>(file));
        if (!blob)
            continue;
        hb_face_t *face = hb_face_create(blob, unsigned(index & 0xFFFF));
        hb_blob_destroy(blob);
        bool same = true;
        for (size_t t = 0; same && t < std::size(probes); ++t) {
            hb_blob_t *table = hb_face_reference_table(face, Tag(probes[t]));
            unsigned size = 0;
            const char *data = hb_blob_get_data(table, &size);
            same = QByteArrayView(data, qsizetype(size)) == wanted[t];
            hb_blob_destroy(table);
        }
        if (same)
            found = face;
        else
            hb_face_destroy(face);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

bool HasTable(hb_face_t *Face, const char *T)
{
    hb_blob_t *table = hb_face_reference_table(Face, Tag(T));
    const bool has = hb_blob_get_length(table) > 0;
    hb_blob_destroy(table);
    return has;
}

// A face's file of the tables Keep of Face (those it has). Unhinted: the header's flags that
// speak of hinting instructions go (a reader that hints would otherwise draw the glyphs at a
// size rounded to whole pixels, for instructions that are not there).
hb_blob_t *TablesOf(hb_face_t *Face, std::span<const char *const> Keep, bool Unhinted)
{
    hb_face_t *builder = hb_face_builder_create();
    for (const char *tag : Keep) {
        hb_blob_t *table = hb_face_reference_table(Face, Tag(tag));
        if (hb_blob_get_length(table) == 0) {
            hb_blob_destroy(table);
            continue;
        }
        if (Unhinted && std::string_view(tag) == "head" && hb_blob_get_length(table) >= 18) {
            auto *head = new QByteArray(BlobBytes(table));
            (*head)[17] = char(uchar((*head)[17]) & ~0x1C);
            hb_blob_destroy(table);
            table = hb_blob_create(head->constData(), unsigned(head->size()), HB_MEMORY_MODE_READONLY, head,
                                   [](void *P) { delete static_cast<QByteArray *>(P); });
        }
        hb_face_builder_add_table(builder, Tag(tag), table);
        hb_blob_destroy(table);
    }
    hb_blob_t *made = hb_face_reference_blob(builder);
    hb_face_destroy(builder);
    return made;
}

// A font of the tables Keep of Face (those it has), as one font's file, without hinting
// instructions.
QByteArray FontOf(hb_face_t *Face, const std::array<const char *, 6> &Keep)
{
    hb_blob_t *made = TablesOf(Face, Keep, true);
    const QByteArray out = BlobBytes(made);
    hb_blob_destroy(made);
    return out;
}

// The face the subsetter plans from: Face's tables that go in and those that vary them. The
// plan walks each table its source has, whether the subset keeps it or not: a character map
// (however crafted), layout tables and the rest cost it nothing so.
hb_face_t *PlanFaceOf(hb_face_t *Face)
{
    hb_blob_t *blob = TablesOf(Face, PlanTables, false);
    hb_face_t *face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    return face;
}

// A name as a PDF name may hold it: printable ASCII, no delimiters.
QByteArray PdfName(const QByteArray &Name)
{
    QByteArray out;
    for (char ch : Name)
        if (uchar(ch) > 32 && uchar(ch) < 127 && !std::strchr("[](){}<>/%#", ch))
            out += ch;
    return out;
}

bool IsControl(char32_t C)
{
    return C < 0x20 || (C >= 0x7F && C < 0xA0);
}

} // namespace

struct TQsPdfFace::TImpl
{
    QRawFont Raw;
    std::vector<float> Instance; // a variable face's axes (empty: its default instance)
    TKind Kind = TKind::Drawn;
    bool Whole = false;
    bool BitmapsBold = false; // a face of bitmaps that is bold itself
    bool CidKeyed = false;
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    hb_face_t *Source = nullptr; // the face of its file or of its tables, FreeType's and HarfBuzz's
    size_t GlyphCount = 0;     // 0: unknown (a face of no tables), glyphs are met as drawn

    std::vector<quint16> Code{0};     // by glyph: its code (glyph 0 has code 0; 0 for the rest: not drawn)
    std::vector<quint32> Glyphs{0};   // drawn, in order
    std::vector<quint16> Codes{0};    // their codes
    // By glyph: its text when that is one character, Longer when it is more, 0 when none.
    std::vector<char32_t> CharOf{0};
    static constexpr char32_t Longer = 0xFFFFFFFF;
    QHash<quint32, QString> Texts; // the texts of several characters
    bool Scanned = false;

    ~TImpl()
    {
        if (Face)
            FT_Done_Face(Face);
        if (Library)
            FT_Done_FreeType(Library);
        if (Source)
            hb_face_destroy(Source);
    }

    bool Grow(quint32 Glyph)
    {
        if (Glyph < Code.size())
            return true;
        if (GlyphCount || Glyph >= 0x10000)
            return false;
        Code.resize(size_t(Glyph) + 1, 0);
        CharOf.resize(size_t(Glyph) + 1, 0);
        return true;
    }

    // Whether the face's glyphs are bitmaps: a glyph of the face that has a bitmap has no
    // outline.
    bool GlyphsAreBitmaps() const
    {
        QList<quint32> probes = Raw.glyphIndexesForString(QStringLiteral("A0\u4e2d"));
        probes << 1 << 2 << 3;
        for (quint32 g : std::as_const(probes)) {
            if (g == 0)
                continue;
            const QImage bitmap = Raw.alphaMapForGlyph(g, QRawFont::PixelAntialiasing);
            if (bitmap.width() > 1 || bitmap.height() > 1)
                return Raw.pathForGlyph(g).isEmpty();
        }
        return false;
    }

    // Whether fontconfig lists the face of Raw's family and style bold.
    bool ListedBold() const
    {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(Raw.familyName().toUtf8().constData()));
        if (const QString style = Raw.styleName(); !style.isEmpty())
            FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8 *>(style.toUtf8().constData()));
        FcObjectSet *objects = FcObjectSetBuild(FC_WEIGHT, nullptr);
        FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
        bool bold = false;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            int weight = 0;
            bold = bold || (FcPatternGetInteger(fonts->fonts[i], FC_WEIGHT, 0, &weight) == FcResultMatch && weight >= FC_WEIGHT_BOLD);
        }
        if (fonts)
            FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        return bold;
    }

    void OpenBitmaps()
    {
        Kind = TKind::Bitmap;
        BitmapsBold = ListedBold();
    }

    void Open()
    {
        if (Raw.fontTable("head").isEmpty()) {
            // Not a face of tables (a bitmap font of X, a Type 1 font).
            if (GlyphsAreBitmaps())
                OpenBitmaps();
            return;
        }
        // The face of its file; or, when no file holds it, a face of its tables copied.
        Source = FileFaceOf(Raw);
        if (!Source) {
            std::vector<std::pair<const char *, QByteArray>> tables;
            // (and what FreeType reads for the licence, the style and the name)
            for (const auto &set : {std::vector<const char *>(TrueTypeTables.begin(), TrueTypeTables.end()),
                                    std::vector<const char *>{"OS/2", "post", "name", "CFF ", "CFF2"}})
                for (const char *tag : set)
                    if (QByteArray t = Raw.fontTable(tag); !t.isEmpty())
                        tables.emplace_back(tag, std::move(t));
            hb_blob_t *blob = FaceBlob(tables);
            Source = hb_face_create(blob, 0);
            hb_blob_destroy(blob);
        }
        if (HasTable(Source, "glyf") && HasTable(Source, "loca")) {
            Kind = TKind::TrueType;
        } else if (HasTable(Source, "CFF ")) {
            Kind = TKind::Cff;
        } else if (HasTable(Source, "CFF2")) {
            Kind = TKind::Drawn; // variable CFF outlines: no PDF font holds them
        } else {
            if (GlyphsAreBitmaps())
                OpenBitmaps();
            return;
        }
        hb_blob_t *blob = hb_face_reference_blob(Source);
        unsigned size = 0;
        const char *data = hb_blob_get_data(blob, &size);
        hb_blob_destroy(blob); // (the face keeps it)
        if (FT_Init_FreeType(&Library) != 0
            || FT_New_Memory_Face(Library, reinterpret_cast<const FT_Byte *>(data), FT_Long(size), FT_Long(hb_face_get_index(Source)), &Face)
                   != 0) {
            Face = nullptr;
            Kind = TKind::Drawn;
            return;
        }
        if (!Instance.empty()) {
            // The instance's advances (and the subset's outlines, Program's).
            std::vector<FT_Fixed> coords;
            for (float v : Instance)
                coords.push_back(FT_Fixed(std::lround(double(v) * 65536)));
            if (Kind != TKind::TrueType || FT_Set_Var_Design_Coordinates(Face, FT_UInt(coords.size()), coords.data()) != 0)
                Kind = TKind::Drawn;
        }
        GlyphCount = size_t(std::max<FT_Long>(Face->num_glyphs, 1));
        Code.assign(GlyphCount, 0);
        CharOf.assign(GlyphCount, 0);
        // The licence: restricted (bit 1 with neither of the freer bits 2 and 3) allows no
        // embedding, bit 9 only of bitmaps; bit 8 forbids subsetting.
        const FT_UShort licence = FT_Get_FSType_Flags(Face);
        if ((licence & 0x000E) == 0x0002 || (licence & 0x0200))
            Kind = TKind::Drawn;
        Whole = licence & 0x0100;
        if (Whole && !Instance.empty())
            Kind = TKind::Drawn; // (the subsetter makes an instance: not of a face that forbids it)
        if (Kind == TKind::Cff) {
            FT_Bool cid = 0;
            CidKeyed = FT_Get_CID_Is_Internally_CID_Keyed(Face, &cid) == 0 && cid;
        }
    }

    // The glyph of each character, as the font engine maps them.
    std::vector<quint32> GlyphsOf(const QString &Chars, size_t Count) const
    {
        std::vector<quint32> glyphs(size_t(Chars.size()) + 1, 0);
        int n = int(glyphs.size());
        if (!Raw.glyphIndexesForChars(Chars.constData(), int(Chars.size()), glyphs.data(), &n) || size_t(n) != Count)
            return {};
        glyphs.resize(Count);
        return glyphs;
    }
};

TQsPdfFace::TQsPdfFace(const QRawFont &Raw, std::vector<float> Instance) : F(std::make_unique<TImpl>())
{
    F->Raw = Raw;
    F->Instance = std::move(Instance);
    F->Open();
}

std::vector<float> TQsPdfFace::InstanceOf(const QRawFont &Raw)
{
    QByteArray fvar = Raw.fontTable("fvar");
    if (fvar.isEmpty() || !Raw.fontTable("CFF2").isEmpty())
        return {};
    // A face of the tables that place and vary the glyphs, as the font engine has them.
    std::vector<std::pair<const char *, QByteArray>> tables{{"fvar", std::move(fvar)}};
    for (const char *tag : PlanTables)
        if (QByteArray t = Raw.fontTable(tag); !t.isEmpty() && std::string_view(tag) != "fvar")
            tables.emplace_back(tag, std::move(t));
    hb_blob_t *blob = FaceBlob(tables);
    hb_face_t *face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_font_t *font = hb_font_create(face);
    unsigned axes = hb_ot_var_get_axis_count(face);
    std::vector<hb_ot_var_axis_info_t> infos(axes);
    hb_ot_var_get_axis_infos(face, 0, &axes, infos.data());
    infos.resize(axes);

    // A few glyphs as the engine draws them, in font units.
    QList<quint32> probes = Raw.glyphIndexesForString(QStringLiteral("HOonx0"));
    probes.removeAll(0u);
    if (probes.isEmpty())
        probes = {1, 2, 3};
    const double units = Raw.unitsPerEm() / std::max(1.0, Raw.pixelSize());
    const QList<QPointF> advances = Raw.advancesForGlyphIndexes(probes, QRawFont::UseDesignMetrics);
    std::vector<std::array<double, 3>> drawn; // advance, left, width
    for (qsizetype i = 0; i < probes.size(); ++i) {
        const QRectF box = Raw.pathForGlyph(probes[i]).boundingRect();
        drawn.push_back({advances.value(i).x() * units, box.left() * units, box.width() * units});
    }
    // Each named instance's against them, and the default instance's; the nearest is the one.
    std::vector<float> defaults, best;
    for (const hb_ot_var_axis_info_t &axis : infos)
        defaults.push_back(axis.default_value);
    double bestScore = std::numeric_limits<double>::max();
    const unsigned named = hb_ot_var_get_named_instance_count(face);
    for (unsigned i = 0; i <= named; ++i) {
        std::vector<float> coords = defaults;
        if (i < named) {
            unsigned count = unsigned(coords.size());
            hb_ot_var_named_instance_get_design_coords(face, i, &count, coords.data());
        }
        hb_font_set_var_coords_design(font, coords.data(), unsigned(coords.size()));
        double score = 0;
        for (qsizetype k = 0; k < probes.size(); ++k) {
            hb_glyph_extents_t extents{};
            hb_font_get_glyph_extents(font, probes[k], &extents);
            score += std::abs(drawn[size_t(k)][0] - hb_font_get_glyph_h_advance(font, probes[k]))
                     + std::abs(drawn[size_t(k)][1] - extents.x_bearing) + std::abs(drawn[size_t(k)][2] - extents.width);
        }
        if (score < bestScore) {
            bestScore = score;
            best = coords;
        }
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
    return best == defaults ? std::vector<float>() : best;
}

TQsPdfFace::~TQsPdfFace() = default;

TQsPdfFace::TKind TQsPdfFace::Kind() const
{
    return F->Kind;
}

const QRawFont &TQsPdfFace::Raw() const
{
    return F->Raw;
}

bool TQsPdfFace::Whole() const
{
    return F->Whole;
}

bool TQsPdfFace::MakesBold(const QRawFont &Engine) const
{
    // A face of bitmaps not bold itself asked to be bold is drawn twice, the second time
    // moved, as the device draws it.
    if (F->Kind == TKind::Bitmap)
        return Engine.weight() >= QFont::Bold && !F->BitmapsBold;
    // A regular face asked to be bold is emboldened, unless it is of fixed pitch, its
    // weight class says bold already, or it is drawn large.
    if (!F->Face || Engine.weight() < QFont::Bold || (F->Face->style_flags & FT_STYLE_FLAG_BOLD) || FT_IS_FIXED_WIDTH(F->Face))
        return false;
    const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(F->Face, FT_SFNT_OS2));
    return os2 && os2->usWeightClass < 700 && Engine.pixelSize() < 64;
}

bool TQsPdfFace::MakesItalic(const QRawFont &Engine) const
{
    return F->Face && Engine.style() != QFont::StyleNormal && !(F->Face->style_flags & FT_STYLE_FLAG_ITALIC);
}

quint16 TQsPdfFace::CodeOf(quint32 Glyph)
{
    if (Glyph == 0 || !F->Grow(Glyph))
        return 0;
    quint16 &code = F->Code[Glyph];
    if (code)
        return code;
    if (F->Kind == TKind::Cff) {
        // CFF glyphs are found by CID in a CID-keyed font, by index in another.
        FT_UInt cid = Glyph;
        if (F->CidKeyed && FT_Get_CID_From_Glyph_Index(F->Face, Glyph, &cid) != 0)
            return 0;
        if (cid == 0 || cid > 0xFFFF)
            return 0;
        code = quint16(cid);
    } else {
        if (F->Glyphs.size() >= 0xFFFF)
            return 0;
        code = quint16(F->Glyphs.size());
    }
    F->Glyphs.push_back(Glyph);
    F->Codes.push_back(code);
    return code;
}

void TQsPdfFace::CodesOf(std::span<const quint32> Glyphs, quint16 *Codes)
{
    for (size_t i = 0; i < Glyphs.size(); ++i) {
        const quint32 g = Glyphs[i];
        Codes[i] = g < F->Code.size() && F->Code[g] ? F->Code[g] : CodeOf(g);
    }
}

const std::vector<quint32> &TQsPdfFace::Glyphs() const
{
    return F->Glyphs;
}

quint16 TQsPdfFace::CodeAt(size_t Index) const
{
    return F->Codes[Index];
}

bool TQsPdfFace::Says(quint32 Glyph, QStringView Text, bool Take)
{
    if (Glyph == 0 || !F->Grow(Glyph))
        return false;
    char32_t &has = F->CharOf[Glyph];
    const bool one = Text.size() == 1 || (Text.size() == 2 && Text[0].isHighSurrogate() && Text[1].isLowSurrogate());
    if (has && has != TImpl::Longer)
        return one && has == (Text.size() == 1 ? char32_t(Text[0].unicode()) : QChar::surrogateToUcs4(Text[0], Text[1]));
    if (has == TImpl::Longer)
        return F->Texts.value(Glyph) == Text;
    if (!Take || Text.isEmpty())
        return false;
    for (QChar c : Text)
        if (IsControl(c.unicode()) || (c.isSurrogate() && !one))
            return false; // (a text no character map holds)
    if (one) {
        has = Text.size() == 1 ? char32_t(Text[0].unicode()) : QChar::surrogateToUcs4(Text[0], Text[1]);
    } else {
        has = TImpl::Longer;
        F->Texts.insert(Glyph, Text.toString());
    }
    return true;
}

void TQsPdfFace::SayEach(std::span<const quint32> Glyphs, QStringView Text, std::vector<qsizetype> &Unsaid)
{
    for (size_t i = 0; i < Glyphs.size(); ++i) {
        const quint32 g = Glyphs[i];
        const char16_t ch = Text[qsizetype(i)].unicode();
        if (g != 0 && g < F->CharOf.size() && F->CharOf[g] == ch)
            continue; // (most glyphs: drawn for their character before)
        if (!Says(g, Text.mid(qsizetype(i), 1), true))
            Unsaid.push_back(qsizetype(i));
    }
}

QString TQsPdfFace::TextAt(size_t Index)
{
    const quint32 g = F->Glyphs[Index];
    if (g != 0 && !F->CharOf[g] && !F->Scanned) {
        // A glyph no text was given for (one drawn by a caller that gave no text, or only
        // in clusters of several glyphs): the lowest character of the plane that maps to
        // it, the face's map read once whatever its size.
        F->Scanned = true;
        std::vector<bool> drawn(F->Code.size(), false);
        for (quint32 used : F->Glyphs)
            drawn[used] = true;
        for (char32_t from = 0x20; from < 0x10000; from += 0x1000) {
            std::vector<char32_t> points;
            QString chars;
            for (char32_t c = from; c < from + 0x1000 && c < 0x10000; ++c)
                if (!IsControl(c) && !QChar::isSurrogate(c)) {
                    points.push_back(c);
                    chars += QChar(char16_t(c));
                }
            const std::vector<quint32> glyphs = F->GlyphsOf(chars, points.size());
            for (size_t i = 0; i < glyphs.size(); ++i)
                if (glyphs[i] < drawn.size() && drawn[glyphs[i]] && glyphs[i] != 0 && !F->CharOf[glyphs[i]])
                    F->CharOf[glyphs[i]] = points[i];
        }
    }
    if (g >= F->CharOf.size() || !F->CharOf[g])
        return QString();
    if (F->CharOf[g] == TImpl::Longer)
        return F->Texts.value(g);
    const char32_t c = F->CharOf[g];
    return QString::fromUcs4(&c, 1);
}

TQsPdfFace::TProgram TQsPdfFace::Program() const
{
    TProgram program;
    if ((F->Kind != TKind::TrueType && F->Kind != TKind::Cff) || !F->Source)
        return program;
    const bool cff = F->Kind == TKind::Cff;
    const auto cffOf = [](hb_face_t *Face) {
        hb_blob_t *table = hb_face_reference_table(Face, Tag("CFF "));
        const QByteArray data = BlobBytes(table);
        hb_blob_destroy(table);
        return data;
    };
    const auto whole = [&] {
        program.Subset = false;
        program.Data = cff ? cffOf(F->Source) : FontOf(F->Source, TrueTypeTables);
        program.GlyphOfCode.assign(F->Glyphs.begin(), F->Glyphs.end());
    };
    if (F->Whole) {
        whole();
        return program;
    }
    hb_face_t *source = PlanFaceOf(F->Source);
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    hb_subset_plan_t *plan = nullptr;
    hb_face_t *subset = nullptr;
    if (input) {
        hb_set_t *glyphs = hb_subset_input_glyph_set(input);
        for (quint32 g : F->Glyphs)
            hb_set_add(glyphs, g);
        // A name-keyed CFF's glyphs are drawn by their index in the face: they keep it.
        unsigned flags = HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE;
        if (cff && !F->CidKeyed)
            flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
        hb_subset_input_set_flags(input, flags);
        // Only the tables that go in are made.
        hb_set_t *drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
        hb_set_clear(drop);
        hb_set_t *kept = hb_set_create();
        for (const char *tag : TrueTypeTables)
            hb_set_add(kept, Tag(tag));
        hb_set_add(kept, Tag("CFF "));
        hb_tag_t tags[64];
        for (unsigned from = 0, count = 64; count == 64; from += count) {
            count = 64;
            hb_face_get_table_tags(source, from, &count, tags);
            for (unsigned i = 0; i < count; ++i)
                if (!hb_set_has(kept, tags[i]))
                    hb_set_add(drop, tags[i]);
        }
        hb_set_destroy(kept);
        // A variable face's instance: every axis pinned to its value there.
        bool pinned = true;
        if (!F->Instance.empty()) {
            unsigned axes = unsigned(F->Instance.size());
            std::vector<hb_ot_var_axis_info_t> infos(axes);
            hb_ot_var_get_axis_infos(source, 0, &axes, infos.data());
            for (unsigned i = 0; i < axes && i < F->Instance.size(); ++i)
                pinned = hb_subset_input_pin_axis_location(input, source, infos[i].tag, F->Instance[i]) && pinned;
            pinned = pinned && axes == F->Instance.size();
        }
        if (pinned)
            plan = hb_subset_plan_create_or_fail(source, input);
    }
    if (plan) {
        const hb_map_t *map = hb_subset_plan_old_to_new_glyph_mapping(plan);
        program.GlyphOfCode.reserve(F->Glyphs.size());
        for (quint32 g : F->Glyphs) {
            const hb_codepoint_t to = hb_map_get(map, g);
            program.GlyphOfCode.push_back(to == HB_MAP_VALUE_INVALID ? 0 : quint16(to));
        }
        subset = hb_subset_plan_execute_or_fail(plan);
    }
    if (subset) {
        program.Data = cff ? cffOf(subset) : FontOf(subset, TrueTypeTables);
        program.Subset = true;
        hb_face_destroy(subset);
    }
    if (plan)
        hb_subset_plan_destroy(plan);
    if (input)
        hb_subset_input_destroy(input);
    hb_face_destroy(source);
    if (program.Data.isEmpty())
        whole(); // the subsetter could not make one: the face as it is
    return program;
}

TQsPdfFace::TMetrics TQsPdfFace::Metrics() const
{
    TMetrics m;
    if (FT_Face face = F->Face) {
        m.UnitsPerEm = std::max<int>(16, face->units_per_EM);
        m.BBox[0] = int(face->bbox.xMin);
        m.BBox[1] = int(face->bbox.yMin);
        m.BBox[2] = int(face->bbox.xMax);
        m.BBox[3] = int(face->bbox.yMax);
        m.Ascent = face->ascender;
        m.Descent = face->descender;
        m.StemV = face->underline_thickness;
        if (const char *name = FT_Get_Postscript_Name(face))
            m.PostScriptName = PdfName(QByteArray(name));
    } else {
        // A face of no tables: its metrics as the font engine gives them, at its size.
        m.UnitsPerEm = std::max(16, qRound(F->Raw.unitsPerEm()));
        const double scale = m.UnitsPerEm / std::max(1.0, F->Raw.pixelSize());
        m.Ascent = qRound(F->Raw.ascent() * scale);
        m.Descent = -qRound(F->Raw.descent() * scale);
        m.BBox[1] = m.Descent;
        m.BBox[2] = m.UnitsPerEm;
        m.BBox[3] = m.Ascent;
    }
    if (m.PostScriptName.isEmpty())
        m.PostScriptName = PdfName(F->Raw.familyName().toLatin1());
    if (m.PostScriptName.isEmpty())
        m.PostScriptName = "Font";
    return m;
}

int TQsPdfFace::Advance(quint32 Glyph) const
{
    if (F->Face) {
        FT_Fixed advance = 0;
        return FT_Get_Advance(F->Face, Glyph, FT_LOAD_NO_SCALE, &advance) == 0 ? int(advance) : 0;
    }
    const QList<QPointF> advances = F->Raw.advancesForGlyphIndexes(QList<quint32>{Glyph});
    const double scale = std::max(16.0, F->Raw.unitsPerEm()) / std::max(1.0, F->Raw.pixelSize());
    return advances.isEmpty() ? 0 : qRound(advances.first().x() * scale);
}

QByteArray TQsPdfFace::BitmapProcedure(quint32 Glyph, double &Advance, QRect &Box) const
{
    const QRawFont &raw = F->Raw;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(QList<quint32>{Glyph});
    Advance = advances.isEmpty() ? 0 : advances.first().x();
    // The engine's coverage of each pixel: an alpha map, or (a face of bitmaps) a picture of
    // one bit a pixel whose colours carry the coverage as their alpha.
    QImage bitmap = raw.alphaMapForGlyph(Glyph, QRawFont::PixelAntialiasing);
    if (bitmap.format() != QImage::Format_Alpha8)
        bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    const bool alpha8 = bitmap.format() == QImage::Format_Alpha8;
    const auto inked = [&](int X, int Y) {
        return alpha8 ? bitmap.constScanLine(Y)[X] >= 0x80 : qAlpha(reinterpret_cast<const QRgb *>(bitmap.constScanLine(Y))[X]) >= 0x80;
    };
    const QRectF box = raw.boundingRect(Glyph);
    const int left = qRound(box.x()), top = qRound(box.y()), w = bitmap.width(), h = bitmap.height();
    Box = QRect(left, -(top + h), w, h); // y up
    const auto number = [](double V) { return QByteArray::number(V, 'f', 3).replace(".000", ""); };
    QByteArray out = number(Advance) + " 0 " + QByteArray::number(left) + ' ' + QByteArray::number(-(top + h)) + ' '
                     + QByteArray::number(left + w) + ' ' + QByteArray::number(-top) + " d1\n";
    // The pixels a font engine inks (at least half covered), as rectangles: runs of a row,
    // each carried down the rows that have the very same run.
    struct TRun
    {
        int From, To, Row;
    };
    std::vector<TRun> open, next;
    bool any = false;
    const auto close = [&](const TRun &R, int EndRow) {
        out += QByteArray::number(left + R.From) + ' ' + QByteArray::number(-(top + EndRow)) + ' '
               + QByteArray::number(R.To - R.From) + ' ' + QByteArray::number(EndRow - R.Row) + " re\n";
        any = true;
    };
    for (int y = 0; y <= h; ++y) {
        next.clear();
        if (y < h && w > 0) {
            for (int x = 0; x < w;) {
                if (!inked(x, y)) {
                    ++x;
                    continue;
                }
                const int from = x;
                while (x < w && inked(x, y))
                    ++x;
                next.push_back({from, x, y});
            }
        }
        for (const TRun &r : open) {
            auto same = std::find_if(next.begin(), next.end(), [&](const TRun &N) { return N.From == r.From && N.To == r.To; });
            if (same != next.end())
                same->Row = r.Row;
            else
                close(r, y);
        }
        open.swap(next);
    }
    if (any)
        out += "f\n";
    return out;
}
