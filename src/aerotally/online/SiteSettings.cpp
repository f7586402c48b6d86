/*
 * Reads the site's node numbers and event type names from the profile, handing each field's
 * built-in value to the lookup as its default.
 */
#include "aerotally/online/SiteSettings.h"

#include "platform/Profile.h"
#include "platform/Text.h"

SiteSettings SiteSettings::Read(Profile& profile)
{
    SiteSettings settings;
    for (size_t i = 0; i < settings.statusNodes.size(); ++i)
        settings.statusNodes[i] =
            profile.GetInt(kSection, text::Format("Status%d", static_cast<int>(i + 1)), settings.statusNodes[i]);
    settings.state8Node = profile.GetInt(kSection, "Status8", settings.state8Node);
    settings.state9Node = profile.GetInt(kSection, "Status9", settings.state9Node);
    // The keys carry the event class, not the index: index 0 reads "EventType2" and index 3
    // "EventType5".
    for (size_t i = 0; i < settings.eventTypes.size(); ++i)
        settings.eventTypes[i] =
            profile.GetString(kSection, text::Format("EventType%d", static_cast<int>(i + 2)), settings.eventTypes[i]);
    return settings;
}
