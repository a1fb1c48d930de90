/*
 * Edits a list of templates that belongs to someone else, reached through a raw pointer. Each edit
 * method checks the pointer, and the row where there is one, changes the pointed-to list and then
 * calls reload(), which hands the whole list to the base model's setRows(). The rows are therefore
 * rebuilt from the owner's data and not patched on their own. The pointed-to list has to outlive
 * this object.
 */
#include "TemplateEditorList.h"

#include "MessagesView.h"

namespace jukora::messages {

namespace {

int languageIndexOf(const QString &tag)
{
    // Same order as the language options TemplateManagerSheet builds, because the result is a
    // position among them: "en" gives 1 in both.
    static const QStringList tags {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("all")};
    return int(tags.indexOf(tag)); // -1 for a tag none of the options has
}

} // namespace

TemplateEditorList::TemplateEditorList(QList<ReplyTemplate> *templates, Keys keys, QObject *parent)
    : RowListModel(parent)
    , m_templates(templates)
    , m_keys(keys)
{
    reload();
}

QVariant TemplateEditorList::rowData(const ReplyTemplate &row, int, int role) const
{
    switch (role) {
    case TextRole:
        return row.text;
    case LanguageRole:
        return row.language;
    case LanguageIndexRole:
        return languageIndexOf(row.language);
    default:
        return {};
    }
}

QHash<int, QByteArray> TemplateEditorList::roleNames() const
{
    return {{TextRole, "text"}, {LanguageRole, "language"}, {LanguageIndexRole, "languageIndex"}};
}

QString TemplateEditorList::countText() const
{
    // Two arg() calls fill the marks in order, first the rows shown, then the limit: three
    // templates give 3 and 10.
    return screenText(QString::fromLatin1(m_keys.countKey)).arg(count()).arg(kMaxTemplates);
}

QString TemplateEditorList::placeholder() const { return screenText(QString::fromLatin1(m_keys.placeholder)); }
QString TemplateEditorList::emptyHint() const { return screenText(QString::fromLatin1(m_keys.emptyHint)); }
QString TemplateEditorList::addLabel() const { return screenText(QString::fromLatin1(m_keys.addLabel)); }

void TemplateEditorList::add()
{
    if (!m_templates)
        return;
    ReplyTemplate fresh;
    fresh.language = QStringLiteral("de");
    m_templates->append(fresh);
    reload();
}

void TemplateEditorList::remove(int row)
{
    if (!m_templates || row < 0 || row >= m_templates->size())
        return;
    // Copied out first: a reference into the list would point at moved or removed elements while
    // removeIf() runs.
    const QUuid id = m_templates->at(row).id;
    m_templates->removeIf([&id](const ReplyTemplate &t) { return t.id == id; });
    reload();
}

void TemplateEditorList::setText(int row, const QString &text)
{
    // Writing back the text a row already has stops here, so it causes no reload.
    if (!m_templates || row < 0 || row >= m_templates->size() || (*m_templates)[row].text == text)
        return;
    (*m_templates)[row].text = text;
    reload();
}

void TemplateEditorList::setLanguage(int row, const QString &tag)
{
    if (!m_templates || row < 0 || row >= m_templates->size() || (*m_templates)[row].language == tag)
        return;
    (*m_templates)[row].language = tag;
    reload();
}

void TemplateEditorList::reload()
{
    setRows(m_templates ? *m_templates : QList<ReplyTemplate>());
}

} // namespace jukora::messages

#include "moc_TemplateEditorList.cpp"
