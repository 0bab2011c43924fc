uniform mat4 mpv_matrix;

attribute vec3 a_position;
attribute float a_scolor;

varying vec3 v_color;

// The line number in three base-255 digits, the most significant in red;
// each digit corrected by one where the division rounded across it.
void main()
{
    gl_Position = mpv_matrix * vec4(a_position, 1.0);
    float s = a_scolor;
    float r = floor(s / 65025.0);
    if (s - r * 65025.0 < 0.0)
        r -= 1.0;
    else if (s - r * 65025.0 >= 65025.0)
        r += 1.0;
    s -= r * 65025.0;
    float g = floor(s / 255.0);
    if (s - g * 255.0 < 0.0)
        g -= 1.0;
    else if (s - g * 255.0 >= 255.0)
        g += 1.0;
    s -= g * 255.0;
    v_color = vec3(r, g, s) / 255.0;
}
