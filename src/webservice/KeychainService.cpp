#include "KeychainService.h"

#include <QStringDecoder>

namespace jukora::webservice {

KeychainService::KeychainService(platform::SecretBackend &backend, QString service)
    : m_backend(backend), m_service(std::move(service))
{
}

std::optional<QString> KeychainService::read(const QString &account) const
{
    const std::optional<QByteArray> data = m_backend.read(m_service, account);
    if (!data)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*data);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

void KeychainService::save(const QString &value, const QString &account)
{
    m_backend.write(m_service, account, value.toUtf8());
}

void KeychainService::remove(const QString &account)
{
    m_backend.remove(m_service, account);
}

} // namespace jukora::webservice
