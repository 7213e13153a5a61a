#include "app/exception_reporter.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "app/exit.h"
#include "app/status.h"
#include "foundation/foundation.h"

namespace vrx {

namespace {

void lf_reportAndEnd(std::string_view functionName, const std::exception& e)
{
    gf_showError(fmt::format("{}: {}", functionName, e.what()));
    gf_requestExit(ExitState::SYSTEM_ERROR, 0);
}

}  // namespace

void lf_reportException(std::string_view functionName) noexcept
{
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        return;
    }
    try {
        try {
            std::rethrow_exception(current);
        } catch (const UserErrorException& e) {
            gf_showError(e.what());
        } catch (const fmt::format_error& e) {
            gf_showError(fmt::format("std::format error: {}", e.what()));
        } catch (const std::bad_alloc& e) {
            lf_reportAndEnd(functionName, e);
        } catch (const std::out_of_range& e) {
            lf_reportAndEnd(functionName, e);
        } catch (const std::runtime_error& e) {
            lf_reportAndEnd(functionName, e);
        } catch (const std::exception& e) {
            lf_reportAndEnd(functionName, e);
        } catch (...) {
            gf_showError("Unknown exception");
        }
    } catch (...) {
        // Reporting itself failed (no memory for the text): nothing more can be shown.
    }
}

}  // namespace vrx
