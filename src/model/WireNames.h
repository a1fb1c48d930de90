#pragma once

// Tables that tie the cases of a string enumeration to their wire texts.
// A header declares one table per enumeration and defines fromWire/toWire
// (found by ADL from json::Codec) on top of it:
//
//   inline constexpr json::WireName<CDJOverview> kCDJOverviewNames[] = {
//       {CDJOverview::Half, u"half"}, {CDJOverview::Full, u"full"}};
//   inline bool fromWire(QStringView t, CDJOverview &out) { return json::fromWireName(kCDJOverviewNames, t, out); }
//   inline QString toWire(CDJOverview v) { return json::toWireName(kCDJOverviewNames, v); }
//
// Matching is exact and case-sensitive; the table order is the order of allCases.

#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>

namespace jukora::json {

template <typename E>
struct WireName {
    E value;
    QStringView text;
};

template <typename E, std::size_t N>
bool fromWireName(const WireName<E> (&names)[N], QStringView text, E &out)
{
    for (const WireName<E> &name : names) {
        if (name.text == text) {
            out = name.value;
            return true;
        }
    }
    return false;
}

template <typename E, std::size_t N>
QString toWireName(const WireName<E> (&names)[N], E value)
{
    for (const WireName<E> &name : names) {
        if (name.value == value)
            return name.text.toString();
    }
    Q_ASSERT_X(false, "toWireName", "enumeration value without a wire text");
    return QString();
}

template <typename E, std::size_t N>
QList<E> allCasesOf(const WireName<E> (&names)[N])
{
    QList<E> out;
    out.reserve(qsizetype(N));
    for (const WireName<E> &name : names)
        out.append(name.value);
    return out;
}

} // namespace jukora::json
