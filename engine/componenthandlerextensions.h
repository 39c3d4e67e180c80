#pragma once

// The interfaces a component handler is asked for beyond IComponentHandler. Plug-ins ask
// for them and some stop working when the answer is "no such interface"; the host offers
// none of their services, so every function answers that it is not implemented. The
// handler owns one of each; plug-ins' references are not counted.

#include "platform/vst3/hostobject.h"
#include "platform/vst3/vst3controller.h"

namespace ComponentHandlerExtensions {

using namespace VST3;

class Handler2 final : public HostObject<IComponentHandler2> {
public:
    tresult setDirty(TBool) override { return kNotImplemented; }
    tresult requestOpenEditor(FIDString) override { return kNotImplemented; }
    tresult startGroupEdit() override { return kNotImplemented; }
    tresult finishGroupEdit() override { return kNotImplemented; }
};

class Progress final : public HostObject<IProgress> {
public:
    tresult start(ProgressType, const TChar*, ID&) override { return kNotImplemented; }
    tresult update(ID, ParamValue) override { return kNotImplemented; }
    tresult finish(ID) override { return kNotImplemented; }
};

class Vst2Wrapper final : public HostObject<IVst3ToVst2Wrapper> {};

class BusActivation final : public HostObject<IComponentHandlerBusActivation> {
public:
    tresult requestBusActivation(MediaType, BusDirection, int32_t, TBool) override { return kNotImplemented; }
};

class EditController2 final : public HostObject<IEditController2> {
public:
    tresult setKnobMode(int32_t) override { return kNotImplemented; }
    tresult openHelp(TBool) override { return kNotImplemented; }
    tresult openAboutBox(TBool) override { return kNotImplemented; }
};

} // namespace ComponentHandlerExtensions
