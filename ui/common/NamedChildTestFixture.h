#pragma once
// For the views' tests: a widget found by the object name it is given where it is
// made. A missing, doubled or mistyped name fails the test where it was asked for
// and stops it, instead of handing back null.

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace jh::test {

template <class T>
std::string typeName() {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? name.get() : typeid(T).name();
}

// The one `T` named `name` among the descendants of `root`.
template <class T = QWidget>
T* child(const QObject& root, const QString& name, std::source_location where = std::source_location::current()) {
    const QList<QObject*> named = root.findChildren<QObject*>(name);
    T* found = nullptr;
    int matches = 0;
    for (QObject* object : named)
        if (auto* typed = dynamic_cast<T*>(object)) {
            found = typed;
            ++matches;
        }
    if (matches == 1) return found;
    const std::string what = typeName<T>() + " named \"" + name.toStdString() + "\" under " +
                             root.metaObject()->className();
    std::string problem = "no " + what;
    if (matches > 1) problem = std::to_string(matches) + " of " + what;
    else if (!named.isEmpty()) problem += " (it is a " + std::string(named.front()->metaObject()->className()) + ")";
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << problem;
    throw std::runtime_error(problem);
}

// The indexed ones of a row: "name0", "name1", …
template <class T = QWidget>
T* child(const QObject& root, const QString& name, std::size_t index,
         std::source_location where = std::source_location::current()) {
    return child<T>(root, name + QString::number(index), where);
}

}  // namespace jh::test
