#pragma once

// Which of the DJ's reusable texts a screen offers.

#include "model/AppSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace jukora {

// The four built-in quick replies, in the interface language.
QStringList builtInReplyTemplates();

// The quick replies for a language: the stored reply templates of that
// language or "all", else all stored reply templates, else the four built-in ones.
QStringList defaultReplyTemplates(const QString &language, const AppSettings &settings);

// The texts of the templates offered in a language: those of that language or
// "all", in stored order (nothing more when none matches).
QStringList templatesOffered(const QList<ReplyTemplate> &templates, const QString &language);

} // namespace jukora
