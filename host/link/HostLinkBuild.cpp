/*
 * Keeps the default build as a static and a pointer to an installed one; InstalledHostLink gives
 * the default until InstallHostLink is called.
 */
#include "host/link/HostLinkBuild.h"

namespace host {

namespace {
const HostLinkBuild* g_installed = nullptr;
}

const HostLinkBuild& HostCommunicatorLinkBuild()
{
    static const HostLinkBuild build;
    return build;
}

void InstallHostLink(const HostLinkBuild& build)
{
    g_installed = &build;
}

const HostLinkBuild& InstalledHostLink()
{
    return g_installed ? *g_installed : HostCommunicatorLinkBuild();
}

void UseLinkTables(HostLink& link, const HostLinkBuild& build)
{
    link.commands = &build.commands;
    link.replies = &build.replies;
}

}  // namespace host
