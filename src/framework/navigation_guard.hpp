#pragma once

// Keeps the page in place: a running test must not be thrown away by the engine's own menu, a
// reload or a step through the history, whether asked for by key, mouse button, gesture or drop.

#include <string_view>

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

namespace tessellane::framework {

// Keys that browsers bind to reload and to back and forward.
bool is_navigation_key(guint keyval, GdkModifierType state);

// The mouse's back and forward buttons.
bool is_navigation_button(guint button);

struct NavigationRequest {
    WebKitNavigationType type;
    // The request's HTTP method: a form sent with POST loads its target anew, fragment or not.
    std::string_view method;
    std::string_view target;
    // The document shown now; empty until the first page has been committed.
    std::string_view current;
    // Only a WebDriver session reloads the page (its refresh command); nothing a user can reach does.
    bool automation;
};

bool navigation_allowed(const NavigationRequest& request);

// Connects the guards to a freshly created view.
void guard_navigation(WebKitWebView* view, bool automation);

// The view's page is gone (its process ended): the next load of our own page is a first load.
void expect_first_load(WebKitWebView* view);

}  // namespace tessellane::framework
