#pragma once

// How a face goes into the renderer's PDF. A face with outlines whose licence lets them be
// embedded goes in as a font program made by HarfBuzz's subsetter: a TrueType subset for
// TrueType outlines (of a variable face, of the instance drawn: each instance a font of its
// own), a CFF subset for CFF ones (found and copied by its readers as a font of its own
// text). A face of bitmaps only goes in as a Type 3 font whose glyphs are the
// bitmaps' pixels. A face whose licence forbids embedding (or allows bitmaps only), or whose
// outlines no PDF font can hold, has its outlines filled where the glyphs stand, with its
// text written invisibly over them.
//
// The face is read from its own file where fontconfig lists the file the font engine has
// open (mapped: only the pages of the glyphs drawn are read), else from its tables as the
// font engine gives them (a face of bytes in memory); FreeType reads it (licence bits, style,
// metrics, the CID of a glyph). The text of each glyph (what its readers find and copy for it)
// is the first text it was drawn for alone; a glyph drawn for another text elsewhere says it
// there by the page's own means (see Says).

#include <QByteArray>
#include <QRawFont>
#include <QRect>
#include <QStringView>

#include <memory>
#include <span>
#include <vector>

class TQsPdfFace
{
public:
    enum class TKind {
        TrueType, // its outlines as a TrueType subset (a CIDFontType2)
        Cff,      // its outlines as a CFF subset (a CIDFontType0)
        Bitmap,   // its bitmaps as Type 3 fonts of 256 glyphs each
        Drawn     // its outlines filled, its text invisible over them
    };

    // Instance: the axes' values of the instance of a variable face the glyphs are drawn in
    // (InstanceOf's), empty for its default one.
    explicit TQsPdfFace(const QRawFont &Raw, std::vector<float> Instance = {});
    ~TQsPdfFace();
    TQsPdfFace(const TQsPdfFace &) = delete;
    TQsPdfFace &operator=(const TQsPdfFace &) = delete;

    // The instance of a variable TrueType face Raw draws in (a named instance, as fontconfig
    // lists them): the values of the face's axes, in their order; empty for a face that does
    // not vary or is drawn in its default instance. Found by the advances and outlines of a
    // few glyphs against those of each named instance.
    static std::vector<float> InstanceOf(const QRawFont &Raw);

    TKind Kind() const;
    const QRawFont &Raw() const;
    // The licence forbids subsetting: the whole font goes in.
    bool Whole() const;
    // Whether the font engine makes up the boldness or slant the face lacks for Engine (the
    // face at a size and style), as it does in drawing it.
    bool MakesBold(const QRawFont &Engine) const;
    bool MakesItalic(const QRawFont &Engine) const;

    // The code a glyph is written with in the page streams (two bytes; for a bitmap face the
    // high byte picks its Type 3 font). The first call for a glyph adds it to the glyphs drawn;
    // a glyph the face has not is written as glyph 0.
    quint16 CodeOf(quint32 Glyph);
    // CodeOf of each of Glyphs, into Codes (as many).
    void CodesOf(std::span<const quint32> Glyphs, quint16 *Codes);
    // The glyphs drawn, in the order first drawn (glyph 0 first), and the code of each.
    const std::vector<quint32> &Glyphs() const;
    quint16 CodeAt(size_t Index) const;

    // Whether the text of Glyph is Text (one character or several: a ligature's). A glyph of
    // no text yet takes Text where Take is set (a glyph that stands alone for its text); a
    // glyph that answers false is drawn with its own text beside it.
    bool Says(quint32 Glyph, QStringView Text, bool Take);
    // Says(Glyphs[i], Text[i], true) for a glyph of each character of the first plane (Text
    // as long as Glyphs, no surrogates): where each answers false goes to Unsaid.
    void SayEach(std::span<const quint32> Glyphs, QStringView Text, std::vector<qsizetype> &Unsaid);
    // The text of the glyph drawn at Index (empty: none). Glyphs no text was given for get the
    // lowest character of the Basic Multilingual Plane that maps to them.
    QString TextAt(size_t Index);

    // ---- for the file's end
    struct TProgram
    {
        QByteArray Data;                // the font program (a TrueType font, or a CFF table)
        std::vector<quint16> GlyphOfCode; // TrueType: the program's glyph for each glyph drawn
        bool Subset = false;            // a subset (its name gets a tag)
    };
    // Empty Data where the face has no program to embed (a drawn face).
    TProgram Program() const;

    struct TMetrics
    {
        int UnitsPerEm = 1000;
        int BBox[4] = {0, 0, 0, 0}; // in font units
        int Ascent = 0, Descent = 0, StemV = 0;
        QByteArray PostScriptName;
    };
    TMetrics Metrics() const;
    // Glyph's advance in font units.
    int Advance(quint32 Glyph) const;

    // A bitmap glyph as a Type 3 glyph procedure in its pixels (y up from the baseline), and
    // its advance and box in pixels. Only for bitmap faces.
    QByteArray BitmapProcedure(quint32 Glyph, double &Advance, QRect &Box) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
