#include "InterfaceLanguage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace jukora::app {

namespace {

struct QtTexts {
    QString language;
    std::unique_ptr<QTranslator> translator;
    bool found = false;
};

QtTexts &installedQtTexts()
{
    static QtTexts texts;
    return texts;
}

} // namespace

bool applyInterfaceLanguage(const QString &language)
{
    QtTexts &texts = installedQtTexts();
    if (language == texts.language)
        return texts.found;
    texts.language = language;
    const QLocale locale(language);
    QLocale::setDefault(locale);
    if (texts.translator) {
        QCoreApplication::removeTranslator(texts.translator.get());
        texts.translator.reset();
    }
    texts.found = language == QLatin1String("en");
    if (texts.found)
        return true; // Qt's own texts are English
    auto translator = std::make_unique<QTranslator>();
    // "qt_<language>" gathers qtbase, qtdeclarative and the other modules' texts.
    if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        texts.translator = std::move(translator);
        texts.found = true;
    } else {
        qWarning().noquote() << "[InterfaceLanguage] Qt's own texts for" << language
                             << "not found (Debian package qt6-translations-l10n)";
    }
    return texts.found;
}

} // namespace jukora::app
