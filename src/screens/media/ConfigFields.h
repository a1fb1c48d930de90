#pragma once

// Reading and writing a designer's settings record field by field, by name,
// as QML hands the values over. Enumerations travel as their stored texts.

#include "MediaModel.h"

#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <span>

namespace jukora::media {

template<typename Config>
struct ConfigField {
    const char *name;
    std::function<QVariant(const Config &)> get;
    std::function<bool(Config &, const QVariant &)> set;
};

template<typename Config>
ConfigField<Config> flagField(const char *name, bool Config::*member)
{
    return {name, [member](const Config &c) { return QVariant(c.*member); },
            [member](Config &c, const QVariant &v) {
                if (v.typeId() != QMetaType::Bool)
                    return false;
                c.*member = v.toBool();
                return true;
            }};
}

template<typename Config>
ConfigField<Config> textField(const char *name, QString Config::*member)
{
    return {name, [member](const Config &c) { return QVariant(c.*member); },
            [member](Config &c, const QVariant &v) {
                if (v.typeId() != QMetaType::QString)
                    return false;
                c.*member = v.toString();
                return true;
            }};
}

// A factor; only positive finite numbers are taken.
template<typename Config>
ConfigField<Config> numberField(const char *name, double Config::*member)
{
    return {name, [member](const Config &c) { return QVariant(c.*member); },
            [member](Config &c, const QVariant &v) {
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (!ok || !std::isfinite(d) || d <= 0)
                    return false;
                c.*member = d;
                return true;
            }};
}

template<typename Config, typename E>
ConfigField<Config> choiceField(const char *name, E Config::*member)
{
    return {name, [member](const Config &c) { return QVariant(rawValue(c.*member)); },
            [member](Config &c, const QVariant &v) {
                const std::optional<E> value = fromRawValue<E>(v.toString());
                if (!value)
                    return false;
                c.*member = *value;
                return true;
            }};
}

template<typename Config>
QVariantMap configFieldsMap(const Config &config, std::span<const ConfigField<Config>> fields)
{
    QVariantMap map;
    for (const auto &f : fields)
        map.insert(QString::fromLatin1(f.name), f.get(config));
    return map;
}

// Writes one field; false for an unknown name or an unfitting value.
template<typename Config>
bool setConfigField(Config &config, std::span<const ConfigField<Config>> fields, const QString &name, const QVariant &value)
{
    for (const auto &f : fields) {
        if (name == QLatin1String(f.name))
            return f.set(config, value);
    }
    return false;
}

// Picker choices as QML reads them: {label key, value}.
QVariantList scaleChoices(std::span<const ScaleOption> options);

// The seventeen presets ({id, name, mood, colours}) and the three formats
// ({value, labelKey, symbol}) for the pickers.
QVariantList presetChoices();
QVariantList formatChoices();

template<typename E>
QVariantList labelledChoices()
{
    QVariantList list;
    for (const auto &c : choiceCases(E {}))
        list << QVariantMap {{QStringLiteral("value"), QString::fromUtf16(c.raw)},
                             {QStringLiteral("labelKey"), c.labelKey ? QString::fromLatin1(c.labelKey) : QString()}};
    return list;
}

} // namespace jukora::media
