/*
 * Picks the reply texts to offer, falling back from the templates of a language to all stored ones
 * and then to the built-in ones.
 */
#include "ReplyTemplates.h"

#include "model/LocalizedString.h"

namespace jukora {

QStringList builtInReplyTemplates()
{
    return {localizedString(QStringLiteral("reply_template_1")), localizedString(QStringLiteral("reply_template_2")),
            localizedString(QStringLiteral("reply_template_3")), localizedString(QStringLiteral("reply_template_4"))};
}

QStringList templatesOffered(const QList<ReplyTemplate> &templates, const QString &language)
{
    QStringList kept;
    for (const ReplyTemplate &t : templates) {
        // Languages are compared as whole strings, so "de" does not match "de-DE".
        if (t.language == language || t.language == QLatin1String("all"))
            kept << t.text;
    }
    return kept;
}

QStringList defaultReplyTemplates(const QString &language, const AppSettings &settings)
{
    // With nothing stored the filter is skipped; past this point the result has at least one
    // entry.
    if (settings.replyTemplates.isEmpty())
        return builtInReplyTemplates();
    const QStringList kept = templatesOffered(settings.replyTemplates, language);
    if (!kept.isEmpty())
        return kept;
    QStringList all;
    for (const ReplyTemplate &reply : settings.replyTemplates)
        all << reply.text;
    return all;
}

} // namespace jukora
