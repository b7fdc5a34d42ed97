#pragma once
// Every content type of the engine and the framework, registered by name, and the framework's
// start-up hooks: what a program calls once before it loads a scene or a template, so any
// component that content names can be made. Safe to call more than once.
void Orvik_RegisterTypes();
