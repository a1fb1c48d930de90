#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace jukora::ui {

// The grid of 80 party emoji; the entry equal to the selection is highlighted.
class EmojiPickerView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(EmojiPickerViewModel)
    Q_PROPERTY(QString selectedEmoji READ selectedEmoji WRITE setSelectedEmoji NOTIFY selectedEmojiChanged)
    Q_PROPERTY(QStringList emojis READ emojis CONSTANT)
    Q_PROPERTY(int columns READ columns CONSTANT)

public:
    explicit EmojiPickerView(QObject *parent = nullptr);

    static const QStringList &allEmojis();
    QStringList emojis() const { return allEmojis(); }
    int columns() const { return 8; }
    QString selectedEmoji() const { return m_selected; }
    void setSelectedEmoji(const QString &value);
    Q_INVOKABLE bool isSelected(const QString &entry) const { return entry == m_selected; }
    // Sets the selection to the entry, then reports the pick.
    Q_INVOKABLE void select(const QString &entry);

Q_SIGNALS:
    void selectedEmojiChanged();
    void picked(const QString &entry);

private:
    QString m_selected;
};

} // namespace jukora::ui
