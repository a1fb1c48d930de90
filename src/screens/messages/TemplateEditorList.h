#pragma once

#include "model/AppSettings.h"
#include "ui/RowListModel.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace jukora::messages {

// One list of templates being edited, in the owner's working list: every edit
// changes that list, and the rows follow it.
class TemplateEditorList : public ui::RowListModel<ReplyTemplate, QUuid> {
    Q_OBJECT
    QML_NAMED_ELEMENT(TemplateEditorListModel)
    QML_UNCREATABLE("The template sheet makes its lists.")
    // The base's count again: the layout's typed property is read by tools
    // that do not see past the template base.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY countChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QString emptyHint READ emptyHint CONSTANT)
    Q_PROPERTY(QString addLabel READ addLabel CONSTANT)
public:
    static constexpr int kMaxTemplates = 10;
    enum Role { TextRole = Qt::UserRole + 1, LanguageRole, LanguageIndexRole };

    struct Keys {
        const char *placeholder;
        const char *emptyHint;
        const char *addLabel;
        const char *countKey;
    };

    TemplateEditorList(QList<ReplyTemplate> *templates, Keys keys, QObject *parent);
    QHash<int, QByteArray> roleNames() const override;

    bool canAdd() const { return count() < kMaxTemplates; }
    QString countText() const;
    QString placeholder() const;
    QString emptyHint() const;
    QString addLabel() const;

    // A new template at the end: empty text, language "de".
    Q_INVOKABLE void add();
    // Removes every template with the row's id.
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void setText(int row, const QString &text);
    Q_INVOKABLE void setLanguage(int row, const QString &tag);
    // Reads the owner's list again after it was replaced.
    void reload();

protected:
    QVariant rowData(const ReplyTemplate &row, int rowIndex, int role) const override;
    QUuid rowKey(const ReplyTemplate &row) const override { return row.id; }

private:
    QList<ReplyTemplate> *m_templates;
    Keys m_keys;
};

} // namespace jukora::messages
