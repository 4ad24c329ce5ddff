/*
 * RAII owners for cairo and Pango objects: each alias pairs a type with the function that releases
 * it, so the object is freed when its owner leaves scope, including when an exception is thrown.
 */
#pragma once

#include <cairo.h>
#include <memory>
#include <pango/pangocairo.h>

namespace tarvelin::handout {

// Owners of cairo's and Pango's objects, each released by the library's own function.
template <class T, void (*Free)(T*)> struct Deleter {
    // The release function is a template argument, so the deleter holds no state of its own.
    void operator()(T* p) const { Free(p); }
};
// Wrapped because g_object_unref takes a gpointer, and the Deleter's template argument needs a
// function of exactly void(T*).
inline void unrefObject(PangoLayout* layout) {
    g_object_unref(layout);
}
inline void unrefContext(PangoContext* context) {
    g_object_unref(context);
}
using SurfacePtr =
    std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;
using ContextPtr = std::unique_ptr<PangoContext, Deleter<PangoContext, unrefContext>>;
using LayoutPtr = std::unique_ptr<PangoLayout, Deleter<PangoLayout, unrefObject>>;
using FontPtr = std::unique_ptr<PangoFontDescription,
                                Deleter<PangoFontDescription, pango_font_description_free>>;
using OptionsPtr = std::unique_ptr<cairo_font_options_t,
                                   Deleter<cairo_font_options_t, cairo_font_options_destroy>>;

} // namespace tarvelin::handout
