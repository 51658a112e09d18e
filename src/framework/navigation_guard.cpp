/*
 * Keeps a web view on its page. guard_navigation swallows the engine's context menu, the
 * navigation keys and the back and forward buttons. It also turns off swipe gestures, refuses new
 * windows and passes each navigation request to navigation_allowed. A Guard attached to the view
 * as object data holds the automation flag and whether a load has committed. on_load_changed sets
 * that flag and expect_first_load clears it; while it is clear, the current URI is passed empty,
 * so the request counts as a first load.
 */
#include "framework/navigation_guard.hpp"

#include <string>

#include "framework/app_internal.hpp"

namespace tessellane::framework {
namespace {

std::string_view without_fragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

struct Guard {
    bool automation;
    bool committed = false;
};

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // The page opens menus of its own where it wants one; the engine's never shows.
    return TRUE;
}

// Returning TRUE stops the event from reaching the view.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
    return is_navigation_key(event->keyval, static_cast<GdkModifierType>(event->state)) ? TRUE : FALSE;
}

gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer) {
    return is_navigation_button(event->button) ? TRUE : FALSE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* guard = static_cast<Guard*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Responses and other decisions go to the default handler.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* target = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    const char* method = request != nullptr ? webkit_uri_request_get_http_method(request) : nullptr;
    // Before the first commit, whatever URI the view reports is not taken as the shown document.
    const char* current = guard->committed ? webkit_web_view_get_uri(view) : nullptr;
    NavigationRequest asked{webkit_navigation_action_get_navigation_type(action), method != nullptr ? method : "GET",
                            target != nullptr ? target : "", current != nullptr ? current : "", guard->automation};
    if (navigation_allowed(asked)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Guard*>(data)->committed = true;
}

}  // namespace

// Only Control is tested for R, so Ctrl+Shift+R is caught too; the arrows need Alt.
bool is_navigation_key(guint keyval, GdkModifierType state) {
    const bool ctrl = (state & GDK_CONTROL_MASK) != 0;
    const bool alt = (state & GDK_MOD1_MASK) != 0;
    switch (keyval) {
        case GDK_KEY_F5:
        case GDK_KEY_Refresh:
        case GDK_KEY_Reload:
        case GDK_KEY_Back:
        case GDK_KEY_Forward:
            return true;
        case GDK_KEY_r:
        case GDK_KEY_R:
            return ctrl;
        case GDK_KEY_Left:
        case GDK_KEY_Right:
        case GDK_KEY_KP_Left:
        case GDK_KEY_KP_Right:
            return alt;
        default:
            return false;
    }
}

bool is_navigation_button(guint button) { return button == 8 || button == 9; }

bool navigation_allowed(const NavigationRequest& request) {
    // Every request, a first load included, must be on the page's origin.
    if (!on_page_origin(request.target)) return false;
    if (request.current.empty()) return true;  // the first load of the page
    switch (request.type) {
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return false;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return request.automation;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return false;
        default:
            // Example: with current page.html#a, a GET to page.html#b is allowed because fragments
            // are stripped before comparing, while page.html with no '#' is refused. A non-GET
            // request is always refused here.
            if (request.method != "GET") return false;
            // Only a jump to a place in the document; loading any document anew, this one
            // included (a form sent to itself), would end the page's state.
            return request.target.find('#') != std::string_view::npos &&
                   without_fragment(request.target) == without_fragment(request.current);
    }
}

void expect_first_load(WebKitWebView* view) {
    auto* guard = static_cast<Guard*>(g_object_get_data(G_OBJECT(view), "tessellane-navigation-guard"));
    if (guard != nullptr) guard->committed = false;
}

void guard_navigation(WebKitWebView* view, bool automation) {
    // The destroy notify frees the Guard with the view, and expect_first_load finds it under the
    // same key.
    auto* guard = new Guard{automation};
    g_object_set_data_full(G_OBJECT(view), "tessellane-navigation-guard", guard,
                           [](gpointer data) { delete static_cast<Guard*>(data); });
    webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view), FALSE);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), nullptr);
    // Both press and release are swallowed, so neither reaches the view.
    g_signal_connect(view, "button-release-event", G_CALLBACK(on_button), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), guard);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), guard);
}

}  // namespace tessellane::framework
