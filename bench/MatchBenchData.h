#pragma once

// The matching benchmarks' data set: a 50,000-track library of made-up words
// (fixed seed) and a 500-track playlist, two thirds taken from the library
// (some as radio edits), the rest unknown. The engine's benchmark and the
// match screen's run over the same data, so their figures compare.

#include "model/RekordboxTrack.h"
#include "model/SpotifyTrack.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <random>

namespace jukora::bench {

struct MatchBenchData {
    QList<RekordboxTrack> library;
    QList<SpotifyTrack> playlist;
};

inline QString matchBenchWord(std::mt19937 &random)
{
    static const char *syllables[] = {"ka", "lo", "mi", "ne", "ro", "sa", "ti", "vu", "dra", "ne", "gho", "st",
                                      "ar", "el", "in", "on", "ul", "ber", "lin", "ton", "ver", "zo", "que", "y"};
    QString out;
    const int n = 1 + int(random() % 3);
    for (int i = 0; i < n; ++i)
        out += QString::fromLatin1(syllables[random() % std::size(syllables)]);
    return out;
}

inline const MatchBenchData &matchBenchData()
{
    static const MatchBenchData d = [] {
        std::mt19937 random(2024);
        QStringList vocabulary;
        for (int i = 0; i < 4000; ++i)
            vocabulary.append(matchBenchWord(random));
        QStringList artists;
        for (int i = 0; i < 6000; ++i) {
            QString a = vocabulary.at(int(random() % vocabulary.size())) + QLatin1Char(' ')
                + vocabulary.at(int(random() % vocabulary.size()));
            if (random() % 10 == 0)
                a += QStringLiteral(" & ") + vocabulary.at(int(random() % vocabulary.size()));
            artists.append(a);
        }
        MatchBenchData out;
        for (int i = 0; i < 50000; ++i) {
            RekordboxTrack t;
            const int words = 1 + int(random() % 4);
            for (int w = 0; w < words; ++w)
                t.title += (w ? QStringLiteral(" ") : QString()) + vocabulary.at(int(random() % vocabulary.size()));
            if (random() % 5 == 0)
                t.title += QStringLiteral(" (Extended Mix)");
            t.artist = artists.at(int(random() % artists.size()));
            t.duration = 120 + qint64(random() % 300);
            out.library.append(t);
        }
        for (int i = 0; i < 500; ++i) {
            SpotifyTrack s;
            if (i % 3 != 2) { // two thirds come from the library, some edited
                const RekordboxTrack &t = out.library.at(int(random() % out.library.size()));
                s.title = random() % 4 == 0 ? t.title + QStringLiteral(" - Radio Edit") : t.title;
                s.artist = t.artist;
                s.durationMs = t.duration * 1000 + qint64(random() % 8000) - 4000;
            } else {
                s.title = vocabulary.at(int(random() % vocabulary.size())) + QLatin1Char(' ')
                    + vocabulary.at(int(random() % vocabulary.size()));
                s.artist = artists.at(int(random() % artists.size()));
                s.durationMs = 200000;
            }
            out.playlist.append(s);
        }
        return out;
    }();
    return d;
}

} // namespace jukora::bench
