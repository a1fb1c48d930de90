#include "InterfaceLanguage.h"

#include "model/LocalizedString.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <QHash>

#include <memory>
#include <vector>

namespace jukora::app {

namespace {

// Texts of Qt Quick's own file and folder dialogs that Debian's catalogs do
// not carry (qtdeclarative's has the message, colour and font dialogs only):
// taken from our string tables, in the language they were made for.
class QuickDialogTexts : public QTranslator {
public:
    explicit QuickDialogTexts(QString language) : m_language(std::move(language)) {}

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        static const QHash<QByteArray, QString> keys {{"File name", QStringLiteral("qt_dialog_file_name")},
                                                      {"Filter", QStringLiteral("qt_dialog_filter")}};
        const QByteArrayView where(context);
        if (where != "FileDialog" && where != "FolderDialog")
            return {};
        const auto key = keys.constFind(QByteArray(sourceText));
        if (key == keys.cend())
            return {};
        return StringTables::bundled().text(m_language, *key).value_or(QString());
    }

    bool isEmpty() const override { return false; }

private:
    QString m_language;
};

struct QtTexts {
    QString language;
    // Qt's catalogs ("qt" gathers qtbase and qtmultimedia, not qtdeclarative)
    // and the dialog texts they lack.
    std::vector<std::unique_ptr<QTranslator>> translators;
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
    for (const auto &translator : texts.translators)
        QCoreApplication::removeTranslator(translator.get());
    texts.translators.clear();
    texts.found = language == QLatin1String("en");
    if (texts.found)
        return true; // Qt's own texts are English
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString &catalog : {QStringLiteral("qt"), QStringLiteral("qtdeclarative")}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(locale, catalog, QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator.get());
            texts.translators.push_back(std::move(translator));
        } else {
            qWarning().noquote() << "[InterfaceLanguage] Qt's own texts (" + catalog + ") for" << language
                                 << "not found (Debian package qt6-translations-l10n)";
        }
    }
    texts.found = texts.translators.size() == 2;
    auto dialogs = std::make_unique<QuickDialogTexts>(language);
    QCoreApplication::installTranslator(dialogs.get());
    texts.translators.push_back(std::move(dialogs));
    return texts.found;
}

} // namespace jukora::app
