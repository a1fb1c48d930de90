#pragma once

#include <QList>
#include <QStringList>

namespace Schema {

// Migration steps in order: step N brings the schema from version N-1 to N.
// Steps are never edited once released; changes come as new steps.
QList<QStringList> migrations();

} // namespace Schema
