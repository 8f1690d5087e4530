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

#include <map>
#include <string>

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

// A font's bytes with some of its tables replaced or added, as HarfBuzz builds a face.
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

inline QByteArray FileBytes(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A name table that calls a face Family (its family, full and PostScript names).
inline QByteArray NameTable(const QString &Family)
{
    const QString names[] = {Family, QStringLiteral("Regular"), Family, QString(Family).remove(u' ')};
    const quint16 ids[] = {1, 2, 4, 6};
    QByteArray table, strings;
    Put16(table, 0);
    Put16(table, 4);
    Put16(table, 6 + 12 * 4);
    for (int i = 0; i < 4; ++i) {
        QByteArray utf16;
        for (QChar c : names[i])
            Put16(utf16, c.unicode());
        for (quint16 v : {quint16(3), quint16(1), quint16(0x409), ids[i], quint16(utf16.size()), quint16(strings.size())})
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

// Liberation Sans with a crafted character map, as the family "QsTest Crafted Map": its (3,1)
// subtable maps the characters of Text.
inline QByteArray WithCraftedMap(const QString &Text)
{
    const QByteArray font = FileBytes(kLiberation);
    const QRawFont plain(font, 40);
    std::map<char16_t, quint16> chars;
    const QList<quint32> glyphs = plain.glyphIndexesForString(Text);
    for (qsizetype i = 0; i < Text.size(); ++i)
        chars[Text[i].unicode()] = quint16(glyphs.value(i));
    return WithTables(font, {{"cmap", CraftedCharacterMap(chars, 1000000)}, {"name", NameTable(QStringLiteral("QsTest Crafted Map"))}});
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
