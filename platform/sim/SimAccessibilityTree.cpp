/*
 * Answers accessibility queries from scripted state instead of a live desktop. The queries, writes
 * and presses defined here go through countCall first, so a hung element times out before its
 * attributes or scripted outcomes are looked at. Setup calls such as set and addChild skip that
 * count and return the element, so they can be chained. The tree hands out the same shared
 * elements a test registered, so later changes to an element show in its next answer.
 */
#include "platform/sim/SimAccessibilityTree.h"

#include <utility>

namespace jh {

std::shared_ptr<SimAccessibilityElement> SimAccessibilityElement::button(std::string title, std::int64_t processIdentifier) {
    auto element = std::make_shared<SimAccessibilityElement>(processIdentifier);
    element->set("AXRole", "AXButton").set("AXTitle", std::move(title));
    return element;
}

// The count rises for a hung element too, so a call that timed out still shows in calls().
bool SimAccessibilityElement::countCall() const {
    ++calls_;
    return !hung_;
}

AXReply<std::optional<std::string>> SimAccessibilityElement::stringAttribute(std::string_view name) const {
    if (!countCall()) return {AXOutcome::timedOut, std::nullopt};
    auto it = attributes_.find(name);
    // An absent name is a failure, while an attribute set by setNonString succeeds with nullopt,
    // so a caller can tell the two apart.
    if (it == attributes_.end()) return {AXOutcome::failure, std::nullopt};
    return {AXOutcome::success, it->second};
}

AXReply<std::vector<AccessibilityElementPtr>> SimAccessibilityElement::children() const {
    if (!countCall()) return {AXOutcome::timedOut, {}};
    return {AXOutcome::success, children_};
}

AXReply<AccessibilityElementPtr> SimAccessibilityElement::focusedWindow() const {
    if (!countCall()) return {AXOutcome::timedOut, nullptr};
    if (!focusedWindow_) return {AXOutcome::failure, nullptr};
    return {AXOutcome::success, focusedWindow_};
}

AXReply<bool> SimAccessibilityElement::isValueSettable() const {
    if (!countCall()) return {AXOutcome::timedOut, false};
    if (!settable_) return {AXOutcome::failure, false};
    return {AXOutcome::success, *settable_};
}

AXOutcome SimAccessibilityElement::setValue(std::string_view value) {
    if (!countCall()) return AXOutcome::timedOut;
    // A scripted refusal leaves writes_ and AXValue as they were; a successful write can be read
    // back at once through stringAttribute.
    if (writeOutcome_ != AXOutcome::success) return writeOutcome_;
    writes_.emplace_back(value);
    attributes_["AXValue"] = std::string(value);
    return AXOutcome::success;
}

AXOutcome SimAccessibilityElement::press() {
    if (!countCall()) return AXOutcome::timedOut;
    // A refused press does not show in presses(), though calls() has already gone up.
    if (pressOutcome_ == AXOutcome::success) ++presses_;
    return pressOutcome_;
}

SimAccessibilityElement& SimAccessibilityElement::set(std::string name, std::string value) {
    attributes_[std::move(name)] = std::move(value);
    return *this;
}

SimAccessibilityElement& SimAccessibilityElement::setNonString(std::string name) {
    attributes_[std::move(name)] = std::nullopt;
    return *this;
}

SimAccessibilityElement& SimAccessibilityElement::addChild(std::shared_ptr<SimAccessibilityElement> child) {
    children_.push_back(std::move(child));
    return *this;
}

AccessibilityElementPtr SimAccessibilityTree::application(std::int64_t processIdentifier) {
    if (desktop_ == DesktopAccessibility::unreachable) return nullptr;
    auto it = applications_.find(processIdentifier);
    return it == applications_.end() ? nullptr : it->second;
}

AXReply<AccessibilityElementPtr> SimAccessibilityTree::focusedElement() {
    // An unreachable desktop outranks the scripted outcome, so even a scripted timeout is reported
    // as a failure.
    if (desktop_ == DesktopAccessibility::unreachable) return {AXOutcome::failure, nullptr};
    if (focusedOutcome_ != AXOutcome::success) return {focusedOutcome_, nullptr};
    if (!focused_) return {AXOutcome::failure, nullptr};
    return {AXOutcome::success, focused_};
}

Status SimAccessibilityTree::enableDesktopAccessibility() {
    ++enableRequests_;
    // The exchange empties refusal_, so it refuses a single request and the next one goes on to
    // the check below.
    if (refusal_) return Status::failure(*std::exchange(refusal_, std::nullopt));
    if (desktop_ == DesktopAccessibility::unreachable) return Status::failure("No accessibility bus is reachable");
    desktop_ = DesktopAccessibility::on;
    return Status::success();
}

void SimAccessibilityTree::addApplication(std::int64_t processIdentifier, std::shared_ptr<SimAccessibilityElement> element) {
    applications_[processIdentifier] = std::move(element);
}

void SimAccessibilityTree::setFocusedElement(std::shared_ptr<SimAccessibilityElement> element, AXOutcome outcome) {
    focused_ = std::move(element);
    focusedOutcome_ = outcome;
}

}  // namespace jh
