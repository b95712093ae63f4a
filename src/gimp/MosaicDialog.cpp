#include "MosaicDialog.h"

#include <libgimp/gimpui.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "DrawablePixels.h"

namespace zel::gimp {

namespace {

// What the preview shows: the mosaic of the whole drawable, as the run will write it, made again
// only when a setting changes (scrolling the preview reuses it).
struct PreviewState {
  gint32 drawable = -1;
  const MosaicSettings* settings = nullptr;
  std::optional<TIEBitmap> source;  // the drawable's colour, read at the first update
  TIEBitmap mosaic;
  std::optional<MosaicSettings> mosaic_settings;  // what `mosaic` was made with

  const TIEBitmap& Mosaic() {
    if (!source) source = ReadColour(drawable);
    if (mosaic_settings != *settings) {
      mosaic = *source;
      ApplyMosaic(mosaic, *settings);
      mosaic_settings = *settings;
    }
    return mosaic;
  }
};

void UpdatePreview(GimpPreview* preview, PreviewState* state) {
  GeglRectangle area{};
  gimp_preview_get_position(preview, &area.x, &area.y);
  gimp_preview_get_size(preview, &area.width, &area.height);
  try {
    const PreviewPixels pixels = MosaicPreview(state->drawable, state->Mosaic(), area);
    gimp_preview_draw_buffer(preview, pixels.bytes.data(), pixels.rowstride);
  } catch (const std::exception&) {
    // The preview stays as it was; the same failure is reported if the user runs the filter.
  }
}

// A slider with a number entry for `param`: the slider spans the window's range, the entry the
// procedure's wider one.
GtkObject* AddScale(GtkTable* table, int row, const IntParam& param, std::int32_t value) {
  const std::string text = std::string("_") + param.label + ":";
  return gimp_scale_entry_new(table, 0, row, text.c_str(), 200, 4, value, param.min, param.max, 1,
                              param.page, 0, FALSE, param.tool_min, param.tool_max, param.help,
                              nullptr);
}

GtkWidget* AddCheck(GtkBox* box, const BoolParam& param, std::int32_t* value) {
  GtkWidget* check = gtk_check_button_new_with_label(param.label);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), *value != 0);
  gimp_help_set_help_data(check, param.help, nullptr);
  gtk_box_pack_start(box, check, FALSE, FALSE, 0);
  gtk_widget_show(check);
  g_signal_connect(check, "toggled", G_CALLBACK(gimp_toggle_button_update), value);
  return check;
}

// The controls that exclude each other: the outline is drawn in place of the edges, so its controls
// are off while "Add Edges" is on, and "Add Edges" is off while there is an outline.
struct LooksControls {
  MosaicSettings* settings = nullptr;
  GtkWidget* edges = nullptr;
  GtkWidget* outline_width = nullptr;
  GtkWidget* outline_colour = nullptr;

  void Sync() const {
    gtk_widget_set_sensitive(edges, settings->outline_width == 0);
    gtk_widget_set_sensitive(outline_width, settings->edges == 0);
    gtk_widget_set_sensitive(outline_colour, settings->edges == 0);
  }
};

void SyncLooks(GtkWidget*, LooksControls* controls) {
  controls->Sync();
}

// The outline width: 0 or kOutlineParam.min ... max. A step into the gap between 0 and the
// narrowest width goes on across it: up from 0 to the narrowest, down from there to 0.
void OutlineWidthChanged(GtkAdjustment* adjustment, LooksControls* controls) {
  const double value = gtk_adjustment_get_value(adjustment);
  if (value > 0 && value < kOutlineParam.min) {
    gtk_adjustment_set_value(adjustment,
                             controls->settings->outline_width == 0 ? kOutlineParam.min : 0);
    return;  // the change above calls this again with the new value
  }
  controls->settings->outline_width = value;
  controls->Sync();
}

void OutlineColourChanged(GimpColorButton* button, std::uint32_t* colour) {
  GimpRGB rgb;
  gimp_color_button_get_color(button, &rgb);
  guchar r = 0, g = 0, b = 0;
  gimp_rgb_get_uchar(&rgb, &r, &g, &b);
  *colour = PackColour(r, g, b);
}

// A choice's name as a person reads it in a list: "Sample".
std::string Capitalised(const char* name) {
  std::string text = name;
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// `label` with the mnemonic on the first `letter` (the first letters of "Cell colour" and "Outline"
// are taken by Cancel and OK).
std::string WithMnemonic(const char* label, char letter) {
  const std::string_view text = label;
  const std::size_t at = std::min(text.find(letter), text.size());
  return std::string(text.substr(0, at)) + "_" + std::string(text.substr(at));
}

// The rows of the looks in `table` from `row` on: the cell colour, the outline's width and colour.
void AddLooks(GtkTable* table, int row, GtkWidget* preview, LooksControls& controls) {
  MosaicSettings& settings = *controls.settings;

  constexpr std::size_t kChoices = kCellColourParam.choices.size();
  std::array<std::string, kChoices> names;
  std::array<const gchar*, kChoices> labels{};
  for (std::size_t i = 0; i < kChoices; ++i) {
    names[i] = Capitalised(kCellColourParam.choices[i]);
    labels[i] = names[i].c_str();
  }
  GtkWidget* colour = gimp_int_combo_box_new_array(static_cast<gint>(kChoices), labels.data());
  gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(colour), settings.cell_colour);
  gimp_help_set_help_data(colour, kCellColourParam.help, nullptr);
  g_signal_connect(colour, "changed", G_CALLBACK(gimp_int_combo_box_get_active),
                   &settings.cell_colour);
  g_signal_connect_swapped(colour, "changed", G_CALLBACK(gimp_preview_invalidate), preview);
  const std::string colour_label = WithMnemonic(kCellColourParam.label, 'o') + ":";
  gimp_table_attach_aligned(table, 0, row, colour_label.c_str(), 0.0, 0.5, colour, 2, TRUE);

  GtkWidget* outline = gtk_hbox_new(FALSE, 6);
  GtkObject* width =
      gtk_adjustment_new(settings.outline_width, 0, kOutlineParam.max, kOutlineParam.step, 1, 0);
  controls.outline_width = gtk_spin_button_new(GTK_ADJUSTMENT(width), 1, 2);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(controls.outline_width), TRUE);
  gimp_help_set_help_data(controls.outline_width,
                          "width in pixels of smooth outlines along the cell borders, 0 for "
                          "none; drawn in place of the edges, so not together with Add Edges",
                          nullptr);
  gtk_box_pack_start(GTK_BOX(outline), controls.outline_width, FALSE, FALSE, 0);
  gtk_widget_show(controls.outline_width);
  g_signal_connect(width, "value-changed", G_CALLBACK(OutlineWidthChanged), &controls);
  g_signal_connect_swapped(width, "value-changed", G_CALLBACK(gimp_preview_invalidate), preview);

  GimpRGB rgb;
  gimp_rgb_set_uchar(&rgb, static_cast<guchar>(settings.outline_colour >> 16),
                     static_cast<guchar>(settings.outline_colour >> 8),
                     static_cast<guchar>(settings.outline_colour));
  controls.outline_colour =
      gimp_color_button_new("Outline Colour", 48, 16, &rgb, GIMP_COLOR_AREA_FLAT);
  gimp_help_set_help_data(controls.outline_colour, "colour of the outline", nullptr);
  gtk_box_pack_start(GTK_BOX(outline), controls.outline_colour, FALSE, FALSE, 0);
  gtk_widget_show(controls.outline_colour);
  g_signal_connect(controls.outline_colour, "color-changed", G_CALLBACK(OutlineColourChanged),
                   &settings.outline_colour);
  g_signal_connect_swapped(controls.outline_colour, "color-changed",
                           G_CALLBACK(gimp_preview_invalidate), preview);

  const std::string outline_label = WithMnemonic(kOutlineParam.label, 'u') + ":";
  GtkWidget* label = gimp_table_attach_aligned(table, 0, row + 1, outline_label.c_str(), 0.0, 0.5,
                                               outline, 2, TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), controls.outline_width);
}

}  // namespace

bool MosaicDialog(gint32 drawable, MosaicSettings& settings, bool looks) {
  gimp_ui_init("zelmara-mosaic", FALSE);

  GtkWidget* dialog = gimp_dialog_new("Zelmara Mosaic", "zelmara-mosaic", nullptr,
                                      static_cast<GtkDialogFlags>(0), nullptr, nullptr, "_Cancel",
                                      GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog), GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL,
                                          -1);
  gimp_window_set_transient(GTK_WINDOW(dialog));

  GtkWidget* main_box = gtk_vbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(main_box), 12);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), main_box, TRUE, TRUE,
                     0);
  gtk_widget_show(main_box);

  PreviewState state;
  state.drawable = drawable;
  state.settings = &settings;
  GtkWidget* preview = gimp_drawable_preview_new_from_drawable_id(drawable);
  gtk_box_pack_start(GTK_BOX(main_box), preview, TRUE, TRUE, 0);
  gtk_widget_show(preview);
  g_signal_connect(preview, "invalidated", G_CALLBACK(UpdatePreview), &state);

  // Stored values may hold both an outline and "Add Edges" (a script can store anything); the
  // dialog cannot show that, so the outline goes.
  if (looks && settings.edges != 0) settings.outline_width = 0;

  GtkWidget* table = gtk_table_new(looks ? 4 : 2, 3, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_box_pack_start(GTK_BOX(main_box), table, FALSE, FALSE, 0);
  gtk_widget_show(table);
  struct Scale {
    const IntParam& param;
    std::int32_t* value;
  };
  const Scale scales[] = {{kCellSizeParam, &settings.cell_size},
                          {kRandomnessParam, &settings.randomness}};
  for (int row = 0; row < 2; ++row) {
    GtkObject* adjustment = AddScale(GTK_TABLE(table), row, scales[row].param, *scales[row].value);
    g_signal_connect(adjustment, "value-changed", G_CALLBACK(gimp_int_adjustment_update),
                     scales[row].value);
    g_signal_connect_swapped(adjustment, "value-changed", G_CALLBACK(gimp_preview_invalidate),
                             preview);
  }

  GtkWidget* checks = gtk_vbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(main_box), checks, FALSE, FALSE, 0);
  gtk_widget_show(checks);
  LooksControls controls;
  controls.settings = &settings;
  for (auto [param, value] :
       {std::pair{&kEdgesParam, &settings.edges}, std::pair{&kEmbossParam, &settings.emboss}}) {
    GtkWidget* check = AddCheck(GTK_BOX(checks), *param, value);
    g_signal_connect_swapped(check, "toggled", G_CALLBACK(gimp_preview_invalidate), preview);
    if (param == &kEdgesParam) controls.edges = check;
  }
  if (looks) {
    AddLooks(GTK_TABLE(table), 2, preview, controls);
    g_signal_connect(controls.edges, "toggled", G_CALLBACK(SyncLooks), &controls);
    controls.Sync();
  }

  GtkWidget* seed_row = gtk_hbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(main_box), seed_row, FALSE, FALSE, 0);
  gtk_widget_show(seed_row);
  GtkWidget* seed_label = gtk_label_new_with_mnemonic("S_eed:");
  gtk_box_pack_start(GTK_BOX(seed_row), seed_label, FALSE, FALSE, 0);
  gtk_widget_show(seed_label);
  GtkWidget* seed = gimp_random_seed_new(&settings.seed, &settings.new_seed_each_time);
  gtk_label_set_mnemonic_widget(GTK_LABEL(seed_label),
                                GTK_WIDGET(GIMP_RANDOM_SEED_SPINBUTTON(seed)));
  gtk_button_set_label(GTK_BUTTON(GIMP_RANDOM_SEED_TOGGLE(seed)), "New seed each _time");
  gimp_help_set_help_data(GTK_WIDGET(GIMP_RANDOM_SEED_TOGGLE(seed)),
                          "Draw a new seed each time the filter runs, so every run gives a "
                          "new pattern",
                          nullptr);
  gtk_box_pack_start(GTK_BOX(seed_row), seed, FALSE, FALSE, 0);
  gtk_widget_show(seed);
  g_signal_connect_swapped(GIMP_RANDOM_SEED_SPINBUTTON_ADJ(seed), "value-changed",
                           G_CALLBACK(gimp_preview_invalidate), preview);

  gtk_widget_show(dialog);
  const bool ok = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
  gtk_widget_destroy(dialog);
  return ok;
}

}  // namespace zel::gimp
