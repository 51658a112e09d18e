/*
 * Checks the rules that keep the page from leaving itself. One rule decides which keys and mouse
 * buttons count as reload or history navigation. The other decides which WebKit navigation
 * requests navigation_allowed lets through, given the navigation type, HTTP method, target URI,
 * current URI and whether automation drives the view. Both are tested as plain functions over
 * tables of cases.
 */
#include <gtest/gtest.h>

#include "framework/navigation_guard.hpp"

namespace tessellane::framework {
namespace {

TEST(NavigationGuard, KeysThatReloadOrStepThroughTheHistoryAreCaught) {
    // In C++ the OR of two enumerators yields an int, hence the casts back to GdkModifierType.
    const auto none = static_cast<GdkModifierType>(0);
    const auto ctrl = GDK_CONTROL_MASK;
    const auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    const auto alt = GDK_MOD1_MASK;
    // The caught cases are F5 alone or with Ctrl, Ctrl+R in either case, Alt with an arrow key
    // including the keypad one, and the dedicated Back, Forward, Reload and Refresh keys. The same
    // letters and arrows without those modifiers are not caught.
    struct Case {
        guint key;
        GdkModifierType state;
        bool caught;
    } cases[] = {
        {GDK_KEY_F5, none, true},
        {GDK_KEY_F5, ctrl, true},
        {GDK_KEY_r, ctrl, true},
        {GDK_KEY_R, ctrl_shift, true},
        {GDK_KEY_Left, alt, true},
        {GDK_KEY_Right, alt, true},
        {GDK_KEY_KP_Left, alt, true},
        {GDK_KEY_Back, none, true},
        {GDK_KEY_Forward, none, true},
        {GDK_KEY_Reload, none, true},
        {GDK_KEY_Refresh, none, true},
        // Keys the page and its tests need stay with the page.
        {GDK_KEY_r, none, false},
        {GDK_KEY_R, GDK_SHIFT_MASK, false},
        {GDK_KEY_Left, none, false},
        {GDK_KEY_Right, ctrl, false},
        {GDK_KEY_space, none, false},
        {GDK_KEY_Escape, none, false},
        {GDK_KEY_BackSpace, none, false},
        {GDK_KEY_F6, none, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_navigation_key(c.key, c.state), c.caught) << gdk_keyval_name(c.key) << " state " << c.state;
    }
    // Buttons 8 and 9 are the side buttons GDK reports for back and forward; 1 to 3 are the
    // primary, middle and secondary buttons.
    EXPECT_TRUE(is_navigation_button(8));
    EXPECT_TRUE(is_navigation_button(9));
    for (guint button : {1u, 2u, 3u}) EXPECT_FALSE(is_navigation_button(button)) << button;
}

TEST(NavigationGuard, OnlyThePagesOwnFirstLoadAndJumpsWithinItPass) {
    const char* page = "tessellane://localhost/index.html";
    // An empty current URI marks the window's first load, where only the page's own address
    // passes. After that, only a GET link to a fragment of the current page passes, and a reload
    // passes only under automation. A host that merely begins with localhost, a link or form to
    // the page itself, and any back or forward step are refused.
    struct Case {
        WebKitNavigationType type;
        const char* method;
        const char* target;
        const char* current;
        bool automation;
        bool allowed;
    } cases[] = {
        {WEBKIT_NAVIGATION_TYPE_OTHER, "GET", page, "", false, true},
        {WEBKIT_NAVIGATION_TYPE_OTHER, "GET", "https://example.org/", "", false, false},
        {WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, "GET", "tessellane://localhost/index.html#help", page, false, true},
        {WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, "GET", "tessellane://localhost/other.html", page, false, false},
        {WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, "GET", "https://example.org/", page, false, false},
        // A dropped file or link becomes a navigation to it.
        {WEBKIT_NAVIGATION_TYPE_OTHER, "GET", "file:///home/user/report.pdf", page, false, false},
        {WEBKIT_NAVIGATION_TYPE_OTHER, "GET", "tessellane://localhost.evil/index.html", page, false, false},
        {WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED, "GET", page, page, false, false},
        {WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, "GET", page, page, false, false},
        {WEBKIT_NAVIGATION_TYPE_RELOAD, "GET", page, page, false, false},
        {WEBKIT_NAVIGATION_TYPE_RELOAD, "GET", page, page, true, true},
        {WEBKIT_NAVIGATION_TYPE_BACK_FORWARD, "GET", page, page, false, false},
        {WEBKIT_NAVIGATION_TYPE_BACK_FORWARD, "GET", page, page, true, false},
        // A form is never a jump within the page, whatever it names: sent to the page's own
        // fragment it would still load the page anew. Only a GET can be a jump.
        {WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED, "POST", "tessellane://localhost/index.html#x", page, false, false},
        {WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED, "GET", "tessellane://localhost/index.html#x", page, false, false},
        {WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED, "POST", "tessellane://localhost/index.html#x", page, true, false},
        {WEBKIT_NAVIGATION_TYPE_OTHER, "POST", "tessellane://localhost/index.html#x", page, false, false},
        {WEBKIT_NAVIGATION_TYPE_LINK_CLICKED, "POST", "tessellane://localhost/index.html#x", page, false, false},
    };
    // The five fields reach navigation_allowed in its brace-initialised argument's order; on
    // failure the type, method, target and current URI are printed.
    for (const Case& c : cases) {
        EXPECT_EQ(navigation_allowed({c.type, c.method, c.target, c.current, c.automation}), c.allowed)
            << c.type << " " << c.method << " " << c.target << " from '" << c.current << "'";
    }
}

}  // namespace
}  // namespace tessellane::framework
