/*
 * Keeps one global services pointer, null until set; replacing it hands back the previous one.
 */
#include "unMainServicesIntf.h"

namespace {
IQsMainServices *g_mainServices = nullptr;
}

IQsMainServices *MainServices()
{
    return g_mainServices;
}

IQsMainServices *SetMainServices(IQsMainServices *services)
{
    IQsMainServices *previous = g_mainServices;
    g_mainServices = services;
    return previous;
}
