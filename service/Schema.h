#pragma once

#include <QList>
#include <QStringList>

#include <functional>

class Database;

namespace Schema {

// One migration step: its statements, then (when set) code that fills what
// SQL cannot compute (song keys), then the statements that rely on it.
struct Step
{
    QStringList statements;
    std::function<void(Database &)> fill = {};
    QStringList after = {};
};

// Migration steps in order: step N brings the schema from version N-1 to N.
// Steps are never edited once released; changes come as new steps.
QList<Step> migrations();

} // namespace Schema
