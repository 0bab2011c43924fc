#ifdef GL_ES
precision mediump int;
precision mediump float;
#endif

uniform vec3 u_color;

void main()
{
    gl_FragColor = vec4(u_color, 1.0);
}
