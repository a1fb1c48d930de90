#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

class Router;
class ServiceContext;

// Sign-in by e-mail code, token renewal and sign-out, and the dev-only
// route that hands tests the last code sent to an address.
class AuthRoutes
{
public:
    explicit AuthRoutes(ServiceContext &context);
    void registerRoutes(Router &router);

private:
    ServiceContext &m_ctx;
};
