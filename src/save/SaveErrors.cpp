/*
 * Composes the messages of failed saves: the base class joins the paths and the reason, and the
 * derived classes supply the reason, fixed or from the system.
 */
#include "save/SaveErrors.h"

#include <system_error>

namespace {

std::string SystemReason(int error) { return std::system_category().message(error); }

}  // namespace

// With chosen "a" and written "b" this reads "Cannot save a (the file its link leads to, b): " and
// the reason; the part in brackets goes when `written` is empty or the same.
ESaveFailed::ESaveFailed(const std::string& chosen, const std::string& written, const std::string& reason)
    : Exception(std::string(MessageStart) + chosen +
                (written.empty() || written == chosen ? std::string()
                                                      : std::string(ThroughLinkStart) + written + ThroughLinkEnd) +
                MessageBetween + reason) {}

ESaveSystemError::ESaveSystemError(const std::string& chosen, const std::string& written, int error)
    : ESaveFailed(chosen, written, SystemReason(error)), FError(error) {}

ESaveStopped::ESaveStopped(const std::string& chosen) : ESaveFailed(chosen, std::string(), Reason) {}

ESaveTargetIsFolder::ESaveTargetIsFolder(const std::string& chosen, const std::string& written)
    : ESaveFailed(chosen, written, Reason) {}

ESaveTargetNotRegular::ESaveTargetNotRegular(const std::string& chosen, const std::string& written)
    : ESaveFailed(chosen, written, Reason) {}

ESaveTargetReadOnly::ESaveTargetReadOnly(const std::string& chosen, const std::string& written)
    : ESaveFailed(chosen, written, Reason) {}

ESaveLinkLoop::ESaveLinkLoop(const std::string& chosen) : ESaveFailed(chosen, std::string(), Reason) {}

// The failing link goes into the reason, since in a chain it may be a later one than the path
// chosen.
ESaveLinkUnreadable::ESaveLinkUnreadable(const std::string& chosen, const std::string& link, int error)
    : ESaveFailed(chosen, std::string(), std::string(ReasonStart) + link + ReasonBetween + SystemReason(error)) {}
