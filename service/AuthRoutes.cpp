/*
 * Maps the sign-in endpoints onto AuthService: each POST handler parses the JSON body, passes its
 * fields to m_ctx.auth and wraps the outcome in JSON. Refusals leave the handlers as HttpError
 * exceptions, since nothing here catches them. The handlers capture this and reach the service
 * through m_ctx, so both this object and the context must outlive the registered routes.
 */
#include "AuthRoutes.h"

#include "HttpError.h"
#include "JsonInput.h"
#include "Router.h"
#include "ServiceContext.h"

AuthRoutes::AuthRoutes(ServiceContext &context)
    : m_ctx(context)
{
}

void AuthRoutes::registerRoutes(Router &router)
{
    router.addOpen("POST", "/api/auth/otp/send", [this](HttpRequest &r) {
        const JsonInput in = JsonInput::parse(r.body);
        m_ctx.auth.sendCode(in.string("email", 320), AuthService::CodePurpose::SignIn);
        return HttpResponse::json({{"success", true}});
    });
    router.addOpen("POST", "/api/auth/otp/verify", [this](HttpRequest &r) {
        const JsonInput in = JsonInput::parse(r.body);
        const auto signIn = m_ctx.auth.verify(in.string("email", 320), in.string("code", 32));
        return HttpResponse::json({{"success", true},
                                   {"djUuid", signIn.djUuid},
                                   {"accessToken", signIn.accessToken},
                                   {"refreshToken", signIn.refreshToken}});
    });
    router.addOpen("POST", "/api/auth/refresh", [this](HttpRequest &r) {
        const JsonInput in = JsonInput::parse(r.body);
        return HttpResponse::json({{"accessToken", m_ctx.auth.refresh(in.string("refreshToken", 512))}});
    });
    router.addOpen("POST", "/api/auth/logout", [this](HttpRequest &r) {
        const JsonInput in = JsonInput::parse(r.body);
        m_ctx.auth.logout(in.string("refreshToken", 512));
        return HttpResponse::json({{"success", true}});
    });
    // Only with --dev and only for callers on this machine.
    router.addOpen("GET", "/api/dev/otp", [this](HttpRequest &r) {
        if (!m_ctx.config.devMode || !r.peer.isLoopback())
            throw HttpError(404, QStringLiteral("not found"));
        const QString email = AuthService::normaliseEmail(r.queryValue(QStringLiteral("email")));
        const QString code = m_ctx.auth.lastCode(email);
        // Also reached after a successful send, because consumeCode removes the entry and sendCode
        // empties the map when it is full.
        if (code.isEmpty())
            throw HttpError(404, QStringLiteral("no code was sent to this address"));
        return HttpResponse::json({{"email", email}, {"code", code}});
    });
}
