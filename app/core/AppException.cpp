/*
 * Turns a caught exception into text, trying the two types that carry a QString before falling
 * back to what(); the pointer overload rethrows to reach those same checks.
 */
#include "core/AppException.h"

QString errorText(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppException *>(&error))
        return app->message();
    if (const auto *net = dynamic_cast<const NetworkError *>(&error))
        return net->text();
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) { }
    return QStringLiteral("Unknown error");
}
