#include "ui/common/NamedChildTestFixture.h"

#include "ui/common/QtApplicationTestFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace jh::test {
namespace {

// The statement of EXPECT_NONFATAL_FAILURE may use no locals: the tree is reached
// through a global while its fixture lives.
QWidget* tree = nullptr;

struct Tree {
    QWidget root;
    Tree() {
        root.setObjectName(QStringLiteral("root"));
        auto* holder = new QWidget(&root);
        (new QPushButton(holder))->setObjectName(QStringLiteral("sendButton"));
        (new QPushButton(holder))->setObjectName(QStringLiteral("link0"));
        (new QPushButton(holder))->setObjectName(QStringLiteral("link1"));
        (new QLabel(&root))->setObjectName(QStringLiteral("twice"));
        (new QLabel(holder))->setObjectName(QStringLiteral("twice"));
        tree = &root;
    }
    ~Tree() { tree = nullptr; }
};

// Records what `child` reports and swallows the throw that stops the test; a
// second failure, and so a mismatch, if it went on instead.
template <class T>
void ask(const char* name) {
    try {
        child<T>(*tree, name);
        ADD_FAILURE() << "the test went on after \"" << name << "\"";
    } catch (const std::runtime_error&) {
    }
}

TEST(NamedChild, FindsTheOneWidgetOfTheNameAndTypeAtAnyDepth) {
    const Tree t;
    EXPECT_EQ(child<QPushButton>(*tree, "sendButton")->objectName(), "sendButton");
    EXPECT_EQ(child<QWidget>(*tree, "sendButton"), child<QPushButton>(*tree, "sendButton"));
    EXPECT_EQ(child<QPushButton>(*tree, "link", 1)->objectName(), "link1");
}

TEST(NamedChild, AMissingDoubledOrMistypedNameFailsNamingIt) {
    const Tree t;
    EXPECT_NONFATAL_FAILURE(ask<QPushButton>("sendButon"), "no QPushButton named \"sendButon\" under QWidget");
    EXPECT_NONFATAL_FAILURE(ask<QLabel>("sendButton"), "(it is a QPushButton)");
    EXPECT_NONFATAL_FAILURE(ask<QLabel>("twice"), "2 of QLabel named \"twice\"");
    EXPECT_NONFATAL_FAILURE(ask<QPushButton>("link2"), "no QPushButton named \"link2\"");
    EXPECT_NONFATAL_FAILURE(ask<QWidget>("root"), "no QWidget named \"root\"");  // the root is no child of itself
}

}  // namespace
}  // namespace jh::test
