// The external-UI vocabulary the Linux hosts share for UIs that open their own window: the host
// passes a feature with a "closed" callback; the UI hands back a widget with run/show/hide.
// No Debian package carries a header for it, so the three URIs and two structs are written here
// as the hosts define them.
#pragma once

#include <lv2/ui/ui.h>

namespace tessaphon::lv2 {

inline constexpr const char* kExternalUiWidget = "http://kxstudio.sf.net/ns/lv2ext/external-ui#Widget";
inline constexpr const char* kExternalUiHost = "http://kxstudio.sf.net/ns/lv2ext/external-ui#Host";
// The older name some hosts still offer the same feature under.
inline constexpr const char* kExternalUiHostOld = "http://lv2plug.in/ns/extensions/ui#external";

// What the UI returns as its widget; the host calls run about 30 times a second while shown.
struct ExternalUiWidget {
    void (*run)(ExternalUiWidget* widget);
    void (*show)(ExternalUiWidget* widget);
    void (*hide)(ExternalUiWidget* widget);
};

// The host's feature data: ui_closed tells it the user closed the window.
struct ExternalUiHost {
    void (*ui_closed)(LV2UI_Controller controller);
    const char* plugin_human_id;
};

}  // namespace tessaphon::lv2
