/*
 * Turns exceptions and types into text. An exception_ptr cannot be looked into directly, so both
 * readers throw it again and let the catch clauses sort it; null is answered first, since
 * rethrowing it is undefined.
 */
#include "state_error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace kiv {

QString exceptionText(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& s) {
        return s;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

namespace {
QString demangled(const char* name)
{
    int status = 0;
    // The demangler allocates with malloc, hence std::free; if it fails, the raw name is returned.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && text ? text.get() : name);
}
}  // namespace

QString exceptionTypeName(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return demangled(typeid(e).name());
    } catch (...) {
        // Reached by thrown values outside std::exception, such as a QString; the type can be
        // asked for only while the exception is being handled.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? demangled(type->name()) : QStringLiteral("unknown");
    }
}

QString shortTypeName(const std::type_info& type)
{
    const QString name = demangled(type.name());
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    // "kiv::LocalStamp" becomes "LocalStamp".
    return colons < 0 ? name : name.mid(colons + 2);
}

}  // namespace kiv
