/*
 * Backs the text size controls, the broadcast sheet and the template manager of the messages
 * screen. Sizes go through the one MessageFontSize object, whose change signal reaches each bubble
 * and popover. The broadcast and template sheets hold little state of their own: they work on the
 * MessagesView set as owner, so setOwner comes first. TemplateManagerSheet then builds three
 * TemplateEditorList models that edit the owner's working lists in place, and save asks the owner
 * to store them.
 */
#include "MessagesSheets.h"

#include "Conversations.h"
#include "MessagesView.h"

#include "live/Scheduler.h"
#include "platform/PreferencesStore.h"

#include <QTimer>

namespace jukora::messages {

// ---- Text size ---------------------------------------------------------------------

MessageFontSize &MessageFontSize::instance()
{
    static MessageFontSize size;
    return size;
}

double MessageFontSize::value() const
{
    return platform::PreferencesStore::standard().number(QString::fromLatin1(kKey)).value_or(kDefault);
}

void MessageFontSize::setValue(double points)
{
    // Compares with the effective value, default included: setting 14 while nothing is stored
    // writes nothing and signals nothing.
    if (points == value())
        return;
    platform::PreferencesStore::standard().setNumber(QString::fromLatin1(kKey), points);
    emit changed();
}

ChatBubble::ChatBubble(QObject *parent)
    : QObject(parent)
{
    // Makes open bubbles follow a new size; the getter reads the shared value, so the signal
    // carries none.
    connect(&MessageFontSize::instance(), &MessageFontSize::changed, this, &ChatBubble::messageFontSizeChanged);
}

const QList<double> &FontSizePopover::messageSteps()
{
    static const QList<double> steps {11, 12, 13, 14, 15, 16, 17, 18, 20, 22};
    return steps;
}

std::optional<double> FontSizePopover::stepDown(double size, const QList<double> &steps)
{
    // Searches from the large end for the first strictly smaller step: 19 gives 18, 20 also gives
    // 18, and 11 gives nothing. This relies on an ascending ladder.
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        if (*it < size)
            return *it;
    }
    return std::nullopt;
}

std::optional<double> FontSizePopover::stepUp(double size, const QList<double> &steps)
{
    for (double step : steps) {
        if (step > size)
            return step;
    }
    return std::nullopt;
}

FontSizePopover::FontSizePopover(QObject *parent)
    : QObject(parent)
{
    connect(&MessageFontSize::instance(), &MessageFontSize::changed, this, &FontSizePopover::fontSizeChanged);
}

QString FontSizePopover::valueText() const
{
    return QString::asprintf("%.0f pt", fontSize());
}

// Checks the lower end of the ladder only: at 11 it is false, at 11.5 it is true and a step lands
// on 11.
bool FontSizePopover::canStepDown() const
{
    const QList<double> &steps = messageSteps();
    return fontSize() > (steps.isEmpty() ? 11 : steps.first());
}

bool FontSizePopover::canStepUp() const
{
    const QList<double> &steps = messageSteps();
    return fontSize() < (steps.isEmpty() ? 22 : steps.last());
}

void FontSizePopover::stepDown()
{
    // At the end of the ladder there is no next step and the size stays. Otherwise setValue
    // triggers changed, which the constructor has tied to fontSizeChanged.
    if (const std::optional<double> next = stepDown(fontSize(), messageSteps()))
        MessageFontSize::instance().setValue(*next);
}

void FontSizePopover::stepUp()
{
    if (const std::optional<double> next = stepUp(fontSize(), messageSteps()))
        MessageFontSize::instance().setValue(*next);
}

// ---- Broadcast -------------------------------------------------------------------------

bool BroadcastComposeSheet::canSend(const QString &text, bool isSending)
{
    return !isSending && !trimmedOfWhitespaceAndNewlines(text).isEmpty();
}

BroadcastComposeSheet::BroadcastComposeSheet(QObject *parent)
    : QObject(parent)
{
}

void BroadcastComposeSheet::setOwner(MessagesView *owner)
{
    if (m_owner == owner)
        return;
    // Drops the link to the previous owner, which would otherwise go on raising stateChanged here.
    // On the first call the handle is empty and nothing happens.
    disconnect(m_connection);
    m_owner = owner;
    if (m_owner)
        m_connection = connect(m_owner, &MessagesView::broadcastChanged, this, &BroadcastComposeSheet::stateChanged);
    // Sent after the new link is in place; stateChanged follows because canSend depends on the
    // owner.
    emit ownerChanged();
    emit stateChanged();
}

bool BroadcastComposeSheet::canSend() const
{
    // m_owner turns null when the screen is destroyed, and the answer is then false.
    return m_owner && canSend(m_owner->broadcastText(), m_owner->isSendingBroadcast());
}

void BroadcastComposeSheet::chooseTemplate(const QString &text)
{
    if (m_owner)
        m_owner->setBroadcastText(text);
}

// ---- Templates ------------------------------------------------------------------------

TemplateEditorList::TemplateEditorList(QList<ReplyTemplate> *templates, Keys keys, QObject *parent)
    : QAbstractListModel(parent)
    , m_templates(templates)
    , m_keys(keys)
{
}

int TemplateEditorList::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

namespace {

// The positions must match the order of m_languageOptions in TemplateManagerSheet, as "en" is 1 in
// both.
int languageIndexOf(const QString &tag)
{
    static const QStringList tags {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("all")};
    return int(tags.indexOf(tag)); // -1 for a tag none of the options has
}

} // namespace

QVariant TemplateEditorList::data(const QModelIndex &index, int role) const
{
    // count() is 0 without a list, so this check also keeps the null pointer from being used
    // below.
    if (!index.isValid() || index.row() >= count())
        return {};
    const ReplyTemplate &t = m_templates->at(index.row());
    switch (role) {
    case TextRole:
        return t.text;
    case LanguageRole:
        return t.language;
    case LanguageIndexRole:
        return languageIndexOf(t.language);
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
    // The first arg fills the lowest-numbered place marker, the second the next, so the count
    // comes before the maximum.
    return screenText(QString::fromLatin1(m_keys.countKey)).arg(count()).arg(kMaxTemplates);
}

QString TemplateEditorList::placeholder() const { return screenText(QString::fromLatin1(m_keys.placeholder)); }
QString TemplateEditorList::emptyHint() const { return screenText(QString::fromLatin1(m_keys.emptyHint)); }
QString TemplateEditorList::addLabel() const { return screenText(QString::fromLatin1(m_keys.addLabel)); }

void TemplateEditorList::add()
{
    if (!m_templates)
        return;
    // The new row's index equals the old count: with 3 templates, row 3 is announced. The append
    // has to stay between the begin and end calls.
    beginInsertRows({}, count(), count());
    ReplyTemplate fresh;
    fresh.language = QStringLiteral("de");
    m_templates->append(fresh);
    endInsertRows();
    emit countChanged();
}

void TemplateEditorList::remove(int row)
{
    if (!m_templates || row < 0 || row >= count())
        return;
    // Copied, because removeIf moves the elements while the predicate still compares with the id.
    // Several rows may share it and need not be adjacent, hence a model reset instead of a row
    // removal.
    const QUuid id = m_templates->at(row).id;
    beginResetModel();
    m_templates->removeIf([&id](const ReplyTemplate &t) { return t.id == id; });
    endResetModel();
    emit countChanged();
}

void TemplateEditorList::setText(int row, const QString &text)
{
    // An unchanged text returns without a signal, so a field that writes back what it was just
    // given causes no further update.
    if (!m_templates || row < 0 || row >= count() || (*m_templates)[row].text == text)
        return;
    (*m_templates)[row].text = text;
    emit dataChanged(index(row), index(row), {TextRole});
}

void TemplateEditorList::setLanguage(int row, const QString &tag)
{
    if (!m_templates || row < 0 || row >= count() || (*m_templates)[row].language == tag)
        return;
    (*m_templates)[row].language = tag;
    // Both roles are named because the index is derived from the language tag.
    emit dataChanged(index(row), index(row), {LanguageRole, LanguageIndexRole});
}

void TemplateEditorList::reload()
{
    // The pointer stays the same and only the contents behind it have changed, so an empty reset
    // is enough to make views read all rows again.
    beginResetModel();
    endResetModel();
    emit countChanged();
}

TemplateManagerSheet::TemplateManagerSheet(QObject *parent)
    : QObject(parent)
{
    // Labels are resolved once, at construction; a sheet made later resolves them anew.
    const auto option = [](const char *key, const char *tag) {
        return QVariantMap {{QStringLiteral("label"), screenText(QString::fromLatin1(key))},
                            {QStringLiteral("tag"), QString::fromLatin1(tag)}};
    };
    m_languageOptions = {option("reply_template_lang_de", "de"), option("reply_template_lang_en", "en"),
                         option("reply_template_lang_all", "all")};
}

void TemplateManagerSheet::setOwner(MessagesView *owner)
{
    if (m_owner == owner)
        return;
    m_owner = owner;
    // The old models point into the previous owner's lists and cannot be reused. Taking the array
    // slot by reference lets it be cleared, so list() returns null when there is no new owner.
    for (TemplateEditorList *&list : m_lists) {
        delete list;
        list = nullptr;
    }
    if (m_owner) {
        m_lists[0] = new TemplateEditorList(&m_owner->editingReplyTemplates(),
                                            {"reply_template_placeholder", "reply_templates_empty_hint",
                                             "reply_templates_add", "reply_templates_count"}, this);
        m_lists[1] = new TemplateEditorList(&m_owner->editingGuestTemplates(),
                                            {"guest_template_placeholder", "guest_templates_empty_hint",
                                             "guest_templates_add", "guest_templates_count"}, this);
        m_lists[2] = new TemplateEditorList(&m_owner->editingBroadcastTemplates(),
                                            {"broadcast_template_placeholder", "broadcast_templates_empty_hint",
                                             "broadcast_templates_add", "broadcast_templates_count"}, this);
    }
    emit ownerChanged();
    emit listsChanged();
}

void TemplateManagerSheet::setSelectedTab(int tab)
{
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
    // currentList is announced through listsChanged, so without this a tab change would leave the
    // old list on show.
    emit listsChanged();
}

TemplateEditorList *TemplateManagerSheet::list(int tab) const
{
    // Maps any tab to one of the three slots: 0 to 0, 1 to 1, and 2, 7 or -1 to 2, so the index
    // stays within the array.
    return m_lists[tab == 0 ? 0 : tab == 1 ? 1 : 2];
}

TemplateEditorList *TemplateManagerSheet::currentList() const
{
    return list(m_selectedTab);
}

void TemplateManagerSheet::save()
{
    if (m_owner)
        m_owner->saveTemplates();
    m_savedFeedback = true;
    emit savedFeedbackChanged();
    // On the screen's clock; a sheet without a screen uses the real one.
    QPointer<TemplateManagerSheet> self(this);
    // The scheduler may run this after the sheet is gone, so it goes through the guarded pointer.
    // The timer below has the sheet as its context and is dropped along with it.
    const auto clear = [self] {
        if (!self)
            return;
        self->m_savedFeedback = false;
        emit self->savedFeedbackChanged();
    };
    if (m_owner)
        m_owner->scheduler().schedule(std::chrono::milliseconds(kSavedFeedbackMs), clear);
    else
        QTimer::singleShot(kSavedFeedbackMs, this, clear);
}

} // namespace jukora::messages

#include "moc_MessagesSheets.cpp"
