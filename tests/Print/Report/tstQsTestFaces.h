#pragma once

// Faces made from a machine's face for the PDF writer's tests and benchmarks: its tables
// replaced or added as HarfBuzz builds a face (a licence changed, a name of its own, a
// crafted character map).

#include <QByteArray>
#include <QFile>
#include <QGlyphRun>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QtEndian>

#include <hb.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace QsTestFaces {

// A blob's bytes; the blob released.
inline QByteArray Bytes(hb_blob_t *Blob)
{
    unsigned size = 0;
    const char *data = hb_blob_get_data(Blob, &size);
    const QByteArray out(data, qsizetype(size));
    hb_blob_destroy(Blob);
    return out;
}

// A font's bytes with some of its tables replaced or added (an empty one: taken out), as
// HarfBuzz builds a face.
inline QByteArray WithTables(const QByteArray &Font, const std::map<std::string, QByteArray> &Tables)
{
    hb_blob_t *blob = hb_blob_create(Font.constData(), unsigned(Font.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t *face = hb_face_create(blob, 0);
    hb_face_t *builder = hb_face_builder_create();
    std::map<std::string, QByteArray> rest = Tables;
    hb_tag_t tags[64];
    unsigned count = 64;
    hb_face_get_table_tags(face, 0, &count, tags);
    for (unsigned i = 0; i < count; ++i) {
        char name[5] = {};
        hb_tag_to_string(tags[i], name);
        const auto replaced = rest.find(name);
        hb_blob_t *table = replaced == rest.end()
                               ? hb_face_reference_table(face, tags[i])
                               : hb_blob_create(replaced->second.constData(), unsigned(replaced->second.size()), HB_MEMORY_MODE_READONLY,
                                                nullptr, nullptr);
        if (replaced == rest.end() || !replaced->second.isEmpty())
            hb_face_builder_add_table(builder, tags[i], table);
        hb_blob_destroy(table);
        if (replaced != rest.end())
            rest.erase(replaced);
    }
    for (const auto &[name, data] : rest) {
        hb_blob_t *table = hb_blob_create(data.constData(), unsigned(data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_builder_add_table(builder, hb_tag_from_string(name.c_str(), 4), table);
        hb_blob_destroy(table);
    }
    const QByteArray out = Bytes(hb_face_reference_blob(builder));
    hb_face_destroy(builder);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

inline QByteArray Table(const QByteArray &Font, const char *Tag)
{
    hb_blob_t *blob = hb_blob_create(Font.constData(), unsigned(Font.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t *face = hb_face_create(blob, 0);
    const QByteArray out = Bytes(hb_face_reference_table(face, hb_tag_from_string(Tag, 4)));
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

inline void Put16(QByteArray &B, quint16 V)
{
    char b[2];
    qToBigEndian(V, b);
    B.append(b, 2);
}

inline void Put32(QByteArray &B, quint32 V)
{
    char b[4];
    qToBigEndian(V, b);
    B.append(b, 4);
}

// A character map of two subtables: the (3,1) map of Chars to their glyphs, one segment a
// character, and a (3,10) map of Groups groups each claiming every character there is (a
// crafted one: its groups overlap, font engines refuse it, and a writer walking it one
// character at a time would walk 1,114,112 characters a group and never finish: the test
// finishing shows the writer's work bounded by the glyphs drawn).
inline QByteArray CraftedCharacterMap(const std::map<char16_t, quint16> &Chars, quint32 Groups)
{
    QByteArray bmp;
    const quint16 segments = quint16(Chars.size() + 1);
    quint16 power = 1, log2 = 0;
    while (power * 2 <= segments) {
        power *= 2;
        ++log2;
    }
    Put16(bmp, 4);
    Put16(bmp, quint16(16 + 8 * segments));
    Put16(bmp, 0);
    Put16(bmp, quint16(segments * 2));
    Put16(bmp, quint16(power * 2));
    Put16(bmp, log2);
    Put16(bmp, quint16((segments - power) * 2));
    for (const auto &entry : Chars)
        Put16(bmp, entry.first);
    Put16(bmp, 0xFFFF);
    Put16(bmp, 0);
    for (const auto &entry : Chars)
        Put16(bmp, entry.first);
    Put16(bmp, 0xFFFF);
    for (const auto &[c, g] : Chars)
        Put16(bmp, quint16(g - c));
    Put16(bmp, 1);
    for (quint16 i = 0; i < segments; ++i)
        Put16(bmp, 0);

    QByteArray map;
    Put16(map, 0);
    Put16(map, 2);
    Put16(map, 3);
    Put16(map, 1);
    Put32(map, 20);
    Put16(map, 3);
    Put16(map, 10);
    Put32(map, quint32(20 + bmp.size()));
    map += bmp;
    Put16(map, 12);
    Put16(map, 0);
    Put32(map, 16 + 12 * Groups);
    Put32(map, 0);
    Put32(map, Groups);
    QByteArray group;
    Put32(group, 0);
    Put32(group, 0x10FFFF);
    Put32(group, 0);
    map += group.repeated(Groups);
    return map;
}

// A character map of one (3,1) subtable of Segments segments: those of Chars, one a
// character, then crafted ones, each claiming 2,048 characters past them and overlapping the
// next (their starts and ends sorted, as font engines allow); a writer that walked the map
// would walk 16 million characters.
inline QByteArray CraftedSegmentMap(const std::map<char16_t, quint16> &Chars, quint16 Segments)
{
    std::vector<std::array<quint16, 3>> segments; // start, end, delta
    for (const auto &[c, g] : Chars)
        segments.push_back({c, c, quint16(g - c)});
    for (quint16 i = 0; segments.size() + 1 < Segments; ++i)
        segments.push_back({quint16(0x100 + i), quint16(0x900 + i), 0});
    segments.push_back({0xFFFF, 0xFFFF, 1});
    const quint16 count = quint16(segments.size());
    quint16 power = 1, log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray bmp;
    for (quint16 v : {quint16(4), quint16(16 + 8 * count), quint16(0), quint16(count * 2), quint16(power * 2), log2,
                      quint16((count - power) * 2)})
        Put16(bmp, v);
    for (const auto &s : segments)
        Put16(bmp, s[1]);
    Put16(bmp, 0);
    for (const auto &s : segments)
        Put16(bmp, s[0]);
    for (const auto &s : segments)
        Put16(bmp, s[2]);
    for (quint16 i = 0; i < count; ++i)
        Put16(bmp, 0);
    QByteArray map;
    for (quint16 v : {quint16(0), quint16(1), quint16(3), quint16(1)})
        Put16(map, v);
    Put32(map, 12);
    return map + bmp;
}

inline QByteArray FileBytes(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A name table that calls a face Family (its family, full and PostScript names), with the
// names More (by their IDs, from 256 on) as well.
inline QByteArray NameTable(const QString &Family, const std::vector<QString> &More = {})
{
    std::vector<std::pair<quint16, QString>> names{
        {1, Family}, {2, QStringLiteral("Regular")}, {4, Family}, {6, QString(Family).remove(u' ')}};
    for (size_t i = 0; i < More.size(); ++i)
        names.emplace_back(quint16(256 + i), More[i]);
    QByteArray table, strings;
    Put16(table, 0);
    Put16(table, quint16(names.size()));
    Put16(table, quint16(6 + 12 * names.size()));
    for (const auto &[id, name] : names) {
        QByteArray utf16;
        for (QChar c : name)
            Put16(utf16, c.unicode());
        for (quint16 v : {quint16(3), quint16(1), quint16(0x409), id, quint16(utf16.size()), quint16(strings.size())})
            Put16(table, v);
        strings += utf16;
    }
    return table + strings;
}

inline const QString kLiberation = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");

// Liberation Sans with its licence bits set to Bits, as the family "QsTest Licence <Bits>".
inline QByteArray LicensedAs(quint16 Bits)
{
    const QByteArray font = FileBytes(kLiberation);
    QByteArray os2 = Table(font, "OS/2");
    if (os2.size() < 10)
        return QByteArray();
    qToBigEndian(Bits, os2.data() + 8);
    return WithTables(font, {{"OS/2", os2}, {"name", NameTable(QStringLiteral("QsTest Licence %1").arg(Bits, 4, 16, QLatin1Char('0')))}});
}

// The characters of Text with their glyphs in Liberation Sans, for a crafted character map.
inline std::map<char16_t, quint16> LiberationGlyphsOf(const QString &Text)
{
    const QRawFont plain(FileBytes(kLiberation), 40);
    std::map<char16_t, quint16> chars;
    const QList<quint32> glyphs = plain.glyphIndexesForString(Text);
    for (qsizetype i = 0; i < Text.size(); ++i)
        chars[Text[i].unicode()] = quint16(glyphs.value(i));
    return chars;
}

// Liberation Sans with a crafted character map, as the family "QsTest Crafted Map": its (3,1)
// subtable maps the characters of Text.
inline QByteArray WithCraftedMap(const QString &Text)
{
    return WithTables(FileBytes(kLiberation), {{"cmap", CraftedCharacterMap(LiberationGlyphsOf(Text), 1000000)},
                                               {"name", NameTable(QStringLiteral("QsTest Crafted Map"))}});
}

// Liberation Sans with a character map of 8,000 crafted segments, as the family "QsTest
// Crafted Segments": its first segments map the characters of Text.
inline QByteArray WithCraftedSegments(const QString &Text)
{
    return WithTables(FileBytes(kLiberation), {{"cmap", CraftedSegmentMap(LiberationGlyphsOf(Text), 8000)},
                                               {"name", NameTable(QStringLiteral("QsTest Crafted Segments"))}});
}

// Liberation Sans made a variable face, the family "QsTest Variable": a weight axis from 100
// to 900 (400 its default) and the named instances Thin (100), Regular (400) and SemiBold
// (600).
// Its glyphs of outlines of their own (not of other glyphs) narrow by 30 % towards 100 and
// widen by 40 % towards 900, their advances with them.
inline QByteArray WithVariations()
{
    const QByteArray font = FileBytes(kLiberation);
    const QByteArray head = Table(font, "head"), maxp = Table(font, "maxp"), loca = Table(font, "loca"), glyf = Table(font, "glyf"),
                     hhea = Table(font, "hhea"), hmtx = Table(font, "hmtx");
    if (head.size() < 54 || maxp.size() < 6 || hhea.size() < 36)
        return QByteArray();
    const auto u16 = [](const QByteArray &B, qsizetype At) { return At + 2 <= B.size() ? qFromBigEndian<quint16>(B.constData() + At) : quint16(0); };
    const auto u32 = [](const QByteArray &B, qsizetype At) { return At + 4 <= B.size() ? qFromBigEndian<quint32>(B.constData() + At) : quint32(0); };
    const bool longLoca = u16(head, 50) == 1;
    const int glyphs = u16(maxp, 4), metrics = u16(hhea, 34);
    const auto offsetOf = [&](int G) { return longLoca ? qsizetype(u32(loca, 4 * G)) : qsizetype(u16(loca, 2 * G)) * 2; };
    // The x of each point of a glyph of outlines of its own (none for another glyph).
    const auto xsOf = [&](int G) {
        std::vector<int> xs;
        const qsizetype at = offsetOf(G), end = offsetOf(G + 1);
        if (end - at < 10 || qint16(u16(glyf, at)) <= 0)
            return xs;
        const int contours = u16(glyf, at);
        const int points = u16(glyf, at + 10 + 2 * (contours - 1)) + 1;
        qsizetype p = at + 10 + 2 * contours;
        p += 2 + u16(glyf, p); // the instructions
        std::vector<quint8> flags;
        while (int(flags.size()) < points && p < end) {
            const quint8 f = quint8(glyf[p++]);
            flags.push_back(f);
            if (f & 8)
                for (int n = quint8(glyf[p++]); n > 0 && int(flags.size()) < points; --n)
                    flags.push_back(f);
        }
        int x = 0;
        for (quint8 f : flags) {
            if (f & 2)
                x += (f & 16) ? quint8(glyf[p++]) : -quint8(glyf[p++]);
            else if (!(f & 16)) {
                x += qint16(u16(glyf, p));
                p += 2;
            }
            xs.push_back(x);
        }
        return xs;
    };
    // Deltas packed as words, 64 to a run.
    const auto packed = [](const std::vector<int> &Deltas) {
        QByteArray out;
        for (size_t i = 0; i < Deltas.size(); i += 64) {
            const size_t n = std::min<size_t>(64, Deltas.size() - i);
            out += char(0x40 | (n - 1));
            for (size_t k = i; k < i + n; ++k)
                Put16(out, quint16(qint16(Deltas[k])));
        }
        return out;
    };
    QByteArray offsets, data;
    for (int g = 0; g < glyphs; ++g) {
        Put32(offsets, quint32(data.size()));
        const std::vector<int> xs = xsOf(g);
        if (xs.empty())
            continue;
        const int advance = u16(hmtx, 4 * std::min(g, metrics - 1));
        QByteArray tuples[2];
        for (int t = 0; t < 2; ++t) {
            const double by = t == 0 ? 0.4 : -0.3;
            std::vector<int> dx, dy(xs.size() + 4, 0);
            for (int x : xs)
                dx.push_back(qRound(by * x));
            dx.insert(dx.end(), {0, qRound(by * advance), 0, 0});
            tuples[t] = packed(dx) + packed(dy);
        }
        Put16(data, 0x8000 | 2); // two tuples, their points shared
        Put16(data, 4 + 2 * 6);
        for (int t = 0; t < 2; ++t) {
            Put16(data, quint16(tuples[t].size()));
            Put16(data, 0x8000); // its peak embedded
            Put16(data, t == 0 ? 0x4000 : 0xC000);
        }
        data += char(0); // every point
        data += tuples[0] + tuples[1];
        if (data.size() % 2)
            data += char(0);
    }
    Put32(offsets, quint32(data.size()));
    QByteArray gvar;
    for (quint16 v : {quint16(1), quint16(0), quint16(1), quint16(0)})
        Put16(gvar, v);
    Put32(gvar, quint32(20 + offsets.size()));
    Put16(gvar, quint16(glyphs));
    Put16(gvar, 1); // long offsets
    Put32(gvar, quint32(20 + offsets.size()));
    gvar += offsets + data;

    QByteArray fvar;
    for (quint16 v : {quint16(1), quint16(0), quint16(16), quint16(2), quint16(1), quint16(20), quint16(3), quint16(8)})
        Put16(fvar, v);
    Put32(fvar, hb_tag_from_string("wght", 4));
    for (quint32 v : {100u << 16, 400u << 16, 900u << 16})
        Put32(fvar, v);
    Put16(fvar, 0);
    Put16(fvar, 256);
    for (const auto &[name, weight] : {std::pair{257, 100u}, {258, 400u}, {259, 600u}}) {
        Put16(fvar, quint16(name));
        Put16(fvar, 0);
        Put32(fvar, weight << 16);
    }
    const QByteArray none;
    return WithTables(font, {{"fvar", fvar},
                             {"gvar", gvar},
                             {"name", NameTable(QStringLiteral("QsTest Variable"), {QStringLiteral("Weight"), QStringLiteral("Thin"),
                                                                                     QStringLiteral("Regular"), QStringLiteral("SemiBold")})},
                             // (no hinting, and no metrics of hinted sizes the variations would not reach)
                             {"fpgm", none},
                             {"prep", none},
                             {"cvt ", none},
                             {"hdmx", none},
                             {"VDMX", none},
                             {"LTSH", none}});
}

// A line of Text in the face, its glyphs as the face's map gives them, one after another.
inline QGlyphRun RunOf(const QRawFont &Raw, const QString &Text)
{
    const QList<quint32> glyphs = Raw.glyphIndexesForString(Text);
    QList<QPointF> positions;
    QPointF at;
    for (const QPointF &a : Raw.advancesForGlyphIndexes(glyphs)) {
        positions << at;
        at += a;
    }
    QGlyphRun run;
    run.setRawFont(Raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return run;
}

} // namespace QsTestFaces
