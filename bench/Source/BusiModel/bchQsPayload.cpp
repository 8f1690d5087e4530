/*
 * Four benchmarks time one step each on texts that Texts() prepares on its first call, before any
 * timed loop starts. The project text is packed and the packed bytes are enciphered, so each case
 * takes its input ready-made and no step's time includes another's.
 */
#include "bchQsCalcBook.h"

#include "gloQsConst.h"
#include "unEnCryption.h"
#include "unQsDocument.h"
#include "unQsFuncCompress.h"
#include "unQsProject.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// The steps of the enciphered project file's payload one by one, on the project text of a
// calculation book of 10,000 items (bchQsCalcBook.h; about 8 MB): deflating it at the
// project file's level, inflating it, enciphering the packed bytes into their Base64 text
// and deciphering that text back. Each reports the bytes of its input a second.

namespace {

struct TPayloadTexts
{
    QByteArray Plain;
    QByteArray Packed;
    QByteArray Text;
};

const TPayloadTexts &Texts()
{
    // Built once and kept for the process, since the library may call a benchmark function several
    // times while it settles the iteration count.
    static const TPayloadTexts texts = [] {
        TPayloadTexts t;
        TQsDocument document;
        BuildCalcBook(*document.GetProject(), {10000, 1000});
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("payload.qsf"));
        const bool encrypt = EncryptProjectFile;
        const bool compress = CompressProjectFile;
        // Both flags are global: they are off for this save so that the file holds the project
        // text readable, and set back afterwards so that later saves are not affected.
        EncryptProjectFile = CompressProjectFile = false;
        int notSaved = 1;
        document.Save(file, notSaved);
        EncryptProjectFile = encrypt;
        CompressProjectFile = compress;
        QFile saved(file);
        if (notSaved == 0 && saved.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = saved.readAll();
            const qsizetype from = bytes.indexOf("<PROJECT");
            // The 10 is the length of "</PROJECT>", so the slice includes the closing tag: with
            // tags starting at 40 and 100, to is 110 and 70 bytes are taken.
            const qsizetype to = bytes.lastIndexOf("</PROJECT>") + 10;
            t.Plain = bytes.mid(from, to - from);
        }
        t.Packed = CompressToString(t.Plain, ProjectPayloadLevel);
        TEnCryption cipher;
        cipher.InitKey(TCipherKeyKind::ckProjectFile);
        t.Text = cipher.EncodeText(t.Packed);
        return t;
    }();
    return texts;
}

void BM_PayloadDeflate(benchmark::State &State)
{
    const TPayloadTexts &t = Texts();
    for (auto _ : State)
        benchmark::DoNotOptimize(CompressToString(t.Plain, ProjectPayloadLevel));
    State.SetBytesProcessed(State.iterations() * t.Plain.size());
    State.counters["packed_MB"] = double(t.Packed.size()) / (1024.0 * 1024.0);
}

void BM_PayloadInflate(benchmark::State &State)
{
    const TPayloadTexts &t = Texts();
    for (auto _ : State)
        benchmark::DoNotOptimize(DecompressString(t.Packed));
    // The rate counts packed bytes going in, not the text coming out, so it is not on the same
    // footing as the deflate rate.
    State.SetBytesProcessed(State.iterations() * t.Packed.size());
}

void BM_PayloadEncipher(benchmark::State &State)
{
    const TPayloadTexts &t = Texts();
    TEnCryption cipher;
    // The key is set up once outside the loop, which leaves only the encoding in the measured
    // time.
    cipher.InitKey(TCipherKeyKind::ckProjectFile);
    for (auto _ : State)
        benchmark::DoNotOptimize(cipher.EncodeText(t.Packed));
    State.SetBytesProcessed(State.iterations() * t.Packed.size());
}

void BM_PayloadDecipher(benchmark::State &State)
{
    const TPayloadTexts &t = Texts();
    TEnCryption cipher;
    cipher.InitKey(TCipherKeyKind::ckProjectFile);
    for (auto _ : State)
        benchmark::DoNotOptimize(cipher.DecodeText(t.Text));
    // Counted in packed bytes, as for enciphering, so the two rates compare directly although the
    // Base64 text is longer.
    State.SetBytesProcessed(State.iterations() * t.Packed.size());
}

} // namespace

BENCHMARK(BM_PayloadDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PayloadInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PayloadEncipher)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PayloadDecipher)->Unit(benchmark::kMillisecond);
